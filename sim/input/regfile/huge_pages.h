// Large blocks that a parse fills from end to end (a file's bytes, its ops) asked to be backed by
// the kernel's 2 MB pages: each fresh 4 KB page costs a fault of its own, and such a block is
// mostly that cost.
#ifndef VEXAMF_SIM_INPUT_REGFILE_HUGE_PAGES_H
#define VEXAMF_SIM_INPUT_REGFILE_HUGE_PAGES_H

#include <cstddef>

namespace regfile {

// A hint on [begin, begin + bytes) not yet written: the whole 2 MB pages within it may come as
// one each. Does nothing where the system has no such pages, or for a block under 4 MB.
void PreferHugePages(const void* begin, std::size_t bytes);

// The pages wholly inside [begin, begin + bytes), which hold nothing any more (a block's room past
// its last element), given back to the system: a 2 MB page of which a part was written is whole
// in memory otherwise. They read as zeros when written again. Does nothing under 64 KB.
void GiveBackPages(const void* begin, std::size_t bytes);

// The 2 MB spans wholly inside [begin, begin + bytes) made present, written as zeros by the
// system, ahead of the thread that fills them: a fresh page is mostly the cost of zeroing it, and
// this way another thread pays it. Only for memory not yet written, and mapped (a block's room
// past its last element); does nothing where the system cannot.
void PopulatePages(const void* begin, std::size_t bytes);
inline constexpr std::size_t kPopulateSpan = std::size_t{2} << 20;

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_HUGE_PAGES_H
