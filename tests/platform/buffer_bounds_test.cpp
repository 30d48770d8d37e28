// Every operation of the emulated OS that fills a caller's buffer writes within the size it was
// given. Each table puts sentinel bytes behind a buffer of exactly the size under test (poisoned
// too in sanitizer builds, so a write there stops at once): a buffer one byte (for unit counts, one
// unit) smaller than the data gets kErrorMoreData with nothing written behind it, and a buffer of
// exactly the data's size gets the data.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/sanitizer.h"
#include "tests/support/host_fixture.h"

namespace {

using testsupport::Utf16Bytes;

constexpr char kKey[] = "Drivers\\Bounds";
constexpr char16_t kKey16[] = u"Drivers\\Bounds";
constexpr std::uint8_t kSentinel = 0xA5;
constexpr std::size_t kGuardBytes = 16;

// A caller's buffer of size bytes, pre-filled with a marker, with sentinel bytes behind it.
class GuardedBuffer {
 public:
  // All the storage starts as sentinels, then the front part takes the fill, so the two regions
  // differ and an unwritten buffer is recognisable. The vector is never resized, which keeps the
  // pointers given out valid.
  explicit GuardedBuffer(std::size_t size, std::uint8_t fill = 0xEE)
      : size_(size), storage_(size + kGuardBytes, kSentinel) {
    std::fill(storage_.begin(), storage_.end() - kGuardBytes, fill);
    hostos::PoisonBytes(storage_.data() + size_, kGuardBytes);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  // The poison has to go before the vector frees its block, as the allocator may hand the same
  // memory to code that knows nothing of the guard. The body runs before the members are
  // destroyed, so the order holds.
  ~GuardedBuffer() { hostos::UnpoisonBytes(storage_.data() + size_, kGuardBytes); }

  u8* bytes() { return storage_.data(); }
  // The constructor counts bytes, so a test that thinks in UTF-16 units passes twice its capacity.
  char16_t* units() { return reinterpret_cast<char16_t*>(storage_.data()); }
  hostos::Bytes Contents() const {
    return hostos::Bytes(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(size_));
  }

  // Whether every sentinel byte is as it was.
  bool GuardIntact() {
    // Reading a poisoned byte would stop a sanitizer build, so the guard is opened for the check
    // and closed again afterwards, which keeps later calls on the same buffer covered.
    hostos::UnpoisonBytes(storage_.data() + size_, kGuardBytes);
    bool intact = true;
    for (std::size_t i = size_; i < storage_.size(); ++i)
      intact = intact && storage_[i] == kSentinel;
    hostos::PoisonBytes(storage_.data() + size_, kGuardBytes);
    return intact;
  }

 private:
  std::size_t size_;
  std::vector<std::uint8_t> storage_;
};

class BufferBoundsTest : public testsupport::HostTest {};

TEST_F(BufferBoundsTest, RegQueryValueExWritesNoDataThatDoesNotFit) {
  struct Row {
    const char* name;
    std::uint32_t type;
    hostos::Bytes data;
  };
  const std::vector<Row> rows = {
      {"a one-byte binary", kRegTypeBinary, {0x01}},
      {"\"Sckt\", 2 bytes", kRegTypeBinary, {0x01, 0x00}},
      {"an odd-sized binary", kRegTypeBinary, {1, 2, 3, 4, 5}},
      {"a number", kRegTypeNumber, {0x78, 0x56, 0x34, 0x12}},
      {"a string", kRegTypeString, Utf16Bytes(std::u16string(u"modem.dll\0", 10))},
      {"a string of 128 bytes", kRegTypeString, Utf16Bytes(std::u16string(63, u'd') + u'\0')},
      {"\"Key\" of 512 bytes", kRegTypeString, Utf16Bytes(std::u16string(255, u'k') + u'\0')},
      {"a multi-string", kRegTypeMultiString, Utf16Bytes(std::u16string(u"a\0bc\0\0", 6))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::SetValue(kKey, "v", row.type, row.data);
    KeyHandle key = testsupport::OpenKey(kKey16);
    const auto actual = static_cast<u32>(row.data.size());

    // For the one-byte row this is a buffer of size 0. Its pointer is still not null, because the
    // guard bytes follow, so the call is a real request for data and not a query for the size
    // alone.
    GuardedBuffer small(actual - 1);
    u32 size = actual - 1;
    EXPECT_EQ(RegQueryValueEx(key, u"v", nullptr, nullptr, small.bytes(), &size), kErrorMoreData);
    EXPECT_EQ(size, actual) << "the size needed";
    EXPECT_TRUE(small.GuardIntact());

    GuardedBuffer exact(actual);
    // The size goes in as the capacity and comes back as the data's length, so it is set afresh
    // for the second call.
    size = actual;
    u32 type = 0;
    EXPECT_EQ(RegQueryValueEx(key, u"v", nullptr, &type, exact.bytes(), &size), kErrorSuccess);
    EXPECT_EQ(size, actual);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(exact.Contents(), row.data);
    EXPECT_TRUE(exact.GuardIntact());
    CloseKey(key);
  }
}

TEST_F(BufferBoundsTest, EnumSubkeyWritesNoNameOrClassThatDoesNotFit) {
  struct Row {
    const char* name;
    std::string subkey;
    u32 capacity;       // units given for the name
    // A capacity of 0 and a missing buffer are different cases, hence the separate marker ~0u for
    // the latter.
    u32 classCapacity;  // units given for the class ("" needs 1); ~0u: no class buffer
    u32 result;
  };
  const std::string fifteen(15, 'n');
  const std::string sixteen(16, 'n');
  // A name needs room for its units and a NUL: 15 units fit in 16, while 16 units need 17.
  const std::vector<Row> rows = {
      {"a one-unit name, no room for its NUL", "a", 1, ~0u, kErrorMoreData},
      {"a one-unit name that fits", "a", 2, ~0u, kErrorSuccess},
      {"15 units in a 15-unit buffer", fifteen, 15, ~0u, kErrorMoreData},
      {"15 units in the loader's 16-unit buffer", fifteen, 16, ~0u, kErrorSuccess},
      {"16 units in the loader's 16-unit buffer", sixteen, 16, ~0u, kErrorMoreData},
      {"16 units in a 17-unit buffer", sixteen, 17, ~0u, kErrorSuccess},
      {"a name that fits, a class buffer of no units", "a", 2, 0, kErrorMoreData},
      {"a name that fits, a one-unit class buffer", "a", 2, 1, kErrorSuccess},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The call below asks for index 0, so a subkey left from the row before must not stand beside
    // this row's own.
    hostos::DeleteKey(kKey);
    hostos::CreateKey(std::string(kKey) + "\\" + row.subkey);
    KeyHandle key = testsupport::OpenKey(kKey16);
    const bool withClass = row.classCapacity != ~0u;

    GuardedBuffer name(row.capacity * 2);
    GuardedBuffer className(withClass ? row.classCapacity * 2 : 0);
    u32 capacity = row.capacity;
    u32 classCapacity = row.classCapacity;
    EXPECT_EQ(EnumSubkey(key, 0, name.units(), &capacity, nullptr,
                         withClass ? className.units() : nullptr,
                         withClass ? &classCapacity : nullptr, nullptr),
              row.result);
    EXPECT_TRUE(name.GuardIntact());
    EXPECT_TRUE(className.GuardIntact());
    if (row.result == kErrorSuccess) {
      EXPECT_EQ(capacity, row.subkey.size()) << "the length without the NUL";
      // The conversion reads up to the NUL, so a match also shows that the terminator was written:
      // the marker bytes after the name would otherwise be read as text.
      EXPECT_EQ(hostos::ToUtf8(name.units()), row.subkey);
      if (withClass) {
        EXPECT_EQ(className.units()[0], u'\0');
        EXPECT_EQ(classCapacity, 0u);
      }
    } else {
      // Unlike RegQueryValueEx, which reports the size needed, a refused enumeration leaves the
      // count alone, so a caller can't learn from it how large a buffer to bring.
      EXPECT_EQ(capacity, row.capacity) << "left as given";
    }
    CloseKey(key);
  }
}

TEST_F(BufferBoundsTest, QueryKeyInfoWritesNoClassThatDoesNotFit) {
  struct Row {
    const char* name;
    u32 classCapacity;
    u32 result;
  };
  const std::vector<Row> rows = {
      {"no units for the class's NUL", 0, kErrorMoreData},
      {"one unit", 1, kErrorSuccess},
      {"the loader's 64 units", 64, kErrorSuccess},
  };
  hostos::CreateKey(std::string(kKey) + "\\abc");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyHandle key = testsupport::OpenKey(kKey16);
    GuardedBuffer className(row.classCapacity * 2);
    u32 classCapacity = row.classCapacity;
    // The counts start at 99, which the key's true answers, 1 subkey and a longest name of 3
    // units, can't be mistaken for. An output left untouched thus shows up.
    u32 subkeys = 99;
    u32 longest = 99;
    EXPECT_EQ(QueryKeyInfo(key, className.units(), &classCapacity, nullptr, &subkeys, &longest,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              row.result);
    EXPECT_TRUE(className.GuardIntact());
    if (row.result == kErrorSuccess) {
      EXPECT_EQ(className.units()[0], u'\0');
      EXPECT_EQ(classCapacity, 0u);
      EXPECT_EQ(subkeys, 1u);
      EXPECT_EQ(longest, 3u);
    } else {
      EXPECT_EQ(subkeys, 99u) << "no output to read after an error";
    }
    CloseKey(key);
  }
}

// A text in a heap block of exactly its size, NUL included: a read past the NUL is a read past
// the block, which the sanitizer stops.
class ExactText {
 public:
  // Two bytes a unit with one unit more for the NUL: "Sckt" gets a block of 10 bytes.
  explicit ExactText(std::u16string_view text)
      : block_(static_cast<char16_t*>(AllocBlock(0, static_cast<u32>((text.size() + 1) * 2)))) {
    std::copy(text.begin(), text.end(), block_);
    block_[text.size()] = u'\0';
  }
  // The block has one owner, as a copy would free it a second time.
  ExactText(const ExactText&) = delete;
  ExactText& operator=(const ExactText&) = delete;
  ~ExactText() { FreeBlock(block_); }
  const char16_t* get() const { return block_; }

 private:
  char16_t* block_;
};

TEST_F(BufferBoundsTest, DebugPrintFormatsEveryWidthInFullAndReadsNothingPastItsTexts) {
  struct Row {
    const char* name;
    std::u16string format;
    std::string expected;
  };
  // The oversized width comes out as 4095 spaces and the digit, so a width is held to 4096
  // characters. An unfinished or unknown conversion is printed as it stands and takes no argument:
  // in "%q%d" the 1 still goes to "%d".
  const std::vector<Row> rows = {
      {"the socket message", u"GetCardHandle: RegQueryValueEx(%s) Val = %d\r\n",
       "GetCardHandle: RegQueryValueEx(Sckt) Val = 1\r\n"},
      {"a width of 31", u"%031d", std::string(30, '0') + "1"},
      {"a width of 32", u"%032d", std::string(31, '0') + "1"},
      {"a width of 40", u"[%40d]", "[" + std::string(39, ' ') + "1]"},
      {"a hex width of 40", u"%040x", std::string(39, '0') + "1"},
      {"a width past the limit", u"%99999999999d", std::string(4095, ' ') + "1"},
      {"a lone % at the end", u"100%", "100%"},
      {"a width at the end", u"%08", "%08"},
      {"an unknown conversion", u"%q%d", "%q1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ExactText format(row.format);
    const ExactText socket(u"Sckt");
    const std::size_t before = hostos::DebugOutput().size();
    // The arguments must match the conversions in order, as a variadic call can't check them: a
    // text format takes the pointer first and then the number, the other formats at most the
    // number.
    if (row.format.find(u"%s") != std::u16string::npos) {
      DebugPrint(format.get(), socket.get(), 1);
    } else {
      DebugPrint(format.get(), 1);
    }
    // Each call must add one message. Stopping here when it doesn't keeps the next line from
    // comparing a message left by an earlier row.
    ASSERT_EQ(hostos::DebugOutput().size(), before + 1);
    EXPECT_EQ(hostos::DebugOutput().back(), row.expected);
  }
}

}  // namespace
