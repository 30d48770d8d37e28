# Writes OUT as a copy of IN with the one occurrence of FROM replaced by TO. Stops the build when
# FROM does not occur exactly once, so that a fault test never runs the unchanged code.
file(READ "${IN}" text)
string(FIND "${text}" "${FROM}" first)
string(FIND "${text}" "${FROM}" last REVERSE)
if(first EQUAL -1)
  message(FATAL_ERROR "${IN}: \"${FROM}\" not found; the fault test needs a new place to inject")
endif()
if(NOT first EQUAL last)
  message(FATAL_ERROR "${IN}: \"${FROM}\" occurs more than once; the fault test needs a unique one")
endif()
string(REPLACE "${FROM}" "${TO}" text "${text}")
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
