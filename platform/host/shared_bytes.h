// Bytes held once however many records hold them: a copy shares the bytes, and no holder changes
// them. A value the driver hands to many children, or names many times, is then one block of the
// host's memory in the device manager's records, the findings and the reports alike.
#ifndef VEXAMF_PLATFORM_HOST_SHARED_BYTES_H
#define VEXAMF_PLATFORM_HOST_SHARED_BYTES_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace hostos {

using Bytes = std::vector<std::uint8_t>;

class SharedBytes {
 public:
  SharedBytes() = default;
  SharedBytes(Bytes bytes)  // NOLINT: implicit, as the bytes it holds
      : bytes_(bytes.empty() ? nullptr : std::make_shared<const Bytes>(std::move(bytes))) {}
  SharedBytes(std::initializer_list<std::uint8_t> bytes) : SharedBytes(Bytes(bytes)) {}

  const Bytes& operator*() const { return bytes_ ? *bytes_ : Empty(); }
  operator const Bytes&() const { return **this; }  // NOLINT: read as the bytes themselves
  std::size_t size() const { return (**this).size(); }
  bool empty() const { return (**this).empty(); }
  Bytes::const_iterator begin() const { return (**this).begin(); }
  Bytes::const_iterator end() const { return (**this).end(); }
  const std::uint8_t* data() const { return (**this).data(); }
  std::uint8_t operator[](std::size_t i) const { return (**this)[i]; }
  // The same for every copy of one block (and null for no bytes): what a reader that meets a
  // value many times can key its own work on.
  const void* Identity() const { return bytes_.get(); }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return a.bytes_ == b.bytes_ || *a == *b;
  }
  friend bool operator!=(const SharedBytes& a, const SharedBytes& b) { return !(a == b); }
  friend bool operator==(const SharedBytes& a, const Bytes& b) { return *a == b; }
  friend bool operator==(const Bytes& a, const SharedBytes& b) { return a == *b; }

 private:
  static const Bytes& Empty() {
    static const Bytes empty;
    return empty;
  }
  std::shared_ptr<const Bytes> bytes_;
};

}  // namespace hostos

#endif  // VEXAMF_PLATFORM_HOST_SHARED_BYTES_H
