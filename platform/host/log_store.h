// Storage for the call log: append-only arrays in fixed chunks. A run logs millions of calls;
// chunks never move what they hold (a growing vector copies it all at each doubling), and they
// keep their memory across Reset, so the next run writes into pages already there.
#ifndef VEXAMF_PLATFORM_HOST_LOG_STORE_H
#define VEXAMF_PLATFORM_HOST_LOG_STORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace hostos::detail {

constexpr std::size_t kLogChunkBytes = std::size_t{2} << 20;  // a huge page where there are any

// kLogChunkBytes on its own alignment, never null: the call log's and the node pool's. A huge page is resident whole from its first byte, so an array's
// first chunks are left in small pages, resident as they are written: most runs log a few KB,
// and only an array that fills its first kSmallPageChunks takes huge ones, where the fewer page
// faults and misses of the address cache outweigh the part of the last chunk never written.
constexpr std::size_t kSmallPageChunks = 3;
void* AllocateChunk(bool hugePage);
void FreeChunk(void* chunk);

// The largest power of two not above n: indexing a chunk then takes a shift and a mask.
constexpr std::size_t FloorPowerOfTwo(std::size_t n) {
  std::size_t p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

template <typename T>
class ChunkedArray {
  static_assert(std::is_trivially_copyable_v<T>, "chunks are raw memory");

 public:
  static constexpr std::size_t kPerChunk = FloorPowerOfTwo(kLogChunkBytes / sizeof(T));

  ChunkedArray() = default;
  ChunkedArray(const ChunkedArray&) = delete;
  ChunkedArray& operator=(const ChunkedArray&) = delete;
  ~ChunkedArray() {
    for (void* chunk : chunks_) FreeChunk(chunk);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {  // keeps the chunks
    size_ = 0;
    FindTail();
  }

  T& operator[](std::size_t i) { return Chunk(i / kPerChunk)[i % kPerChunk]; }
  const T& operator[](std::size_t i) const { return Chunk(i / kPerChunk)[i % kPerChunk]; }

  void push_back(const T& value) { Add() = value; }

  // A new element at the end, left as it is, for the caller to fill field by field: a value built
  // elsewhere and copied in is read back wider than it was written, which stalls the processor.
  // Written through the chunk that holds the end: no look-up of the chunk for each element.
  T& Add() {
    if (size_ == tailEnd_) NextTail();
    return tail_[size_++ % kPerChunk];
  }

  // Room for count elements at the end, where the current chunk has it (a new chunk is taken
  // when the last is full); null where it has not. Commit then says how many were written.
  [[gnu::always_inline]] T* Reserve(std::size_t count) {
    if (size_ == tailEnd_) NextTail();
    const std::size_t at = size_ % kPerChunk;
    if (at + count > kPerChunk) return nullptr;
    return tail_ + at;
  }
  [[gnu::always_inline]] void Commit(std::size_t count) {
    size_ += count;
    if (size_ >= tailEnd_) FindTail();
  }
  // Leaves the rest of the current chunk unused: what comes next starts a chunk.
  void SkipToNextChunk() {
    if (size_ % kPerChunk != 0) size_ += kPerChunk - size_ % kPerChunk;
    FindTail();
  }

  // Appends count elements, filling each chunk with one copy.
  void Append(const T* values, std::size_t count) {
    if (count == 0) return;  // an empty array has no chunk to copy into
    const std::size_t at = size_ % kPerChunk;
    if (size_ + count <= capacity_ && at + count <= kPerChunk) {
      std::memcpy(Chunk(size_ / kPerChunk) + at, values, count * sizeof(T));
      Commit(count);
      return;
    }
    while (count > 0) {
      if (size_ == capacity_) Grow();
      const std::size_t offset = size_ % kPerChunk;
      const std::size_t room = kPerChunk - offset;
      const std::size_t now = count < room ? count : room;
      std::memcpy(Chunk(size_ / kPerChunk) + offset, values, now * sizeof(T));
      size_ += now;
      values += now;
      count -= now;
    }
    FindTail();
  }

 private:
  T* Chunk(std::size_t n) const { return static_cast<T*>(chunks_[n]); }
  void Grow() {
    chunks_.push_back(AllocateChunk(chunks_.size() >= kSmallPageChunks));
    capacity_ += kPerChunk;
  }
  // The chunk that holds index size_, taken when the end reaches tailEnd_.
  void FindTail() {
    if (size_ < capacity_) {
      tail_ = Chunk(size_ / kPerChunk);
      tailEnd_ = (size_ / kPerChunk + 1) * kPerChunk;
    } else {
      tail_ = nullptr;
      tailEnd_ = size_;  // the next Add takes a chunk
    }
  }
  [[gnu::noinline]] void NextTail() {  // once a chunk: out of the line of every Add
    if (size_ == capacity_) Grow();
    FindTail();
  }

  std::vector<void*> chunks_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // chunks_.size() * kPerChunk
  T* tail_ = nullptr;         // the chunk that holds index size_, while size_ < tailEnd_
  std::size_t tailEnd_ = 0;   // the end of tail_'s chunk; size_ when there is none yet
};

// Bytes appended and read back; the reader takes unsigned numbers seven bits a byte, low first
// (handles and counts take two or three bytes).
class ByteStream {
 public:
  std::size_t size() const { return bytes_.size(); }
  void clear() { bytes_.clear(); }

  void PutBytes(const void* data, std::size_t length) {
    bytes_.Append(static_cast<const std::uint8_t*>(data), length);
  }
  // The bytes [at, at + length) where they lie in one chunk; null when they straddle two.
  const std::uint8_t* Contiguous(std::size_t at, std::size_t length) const {
    if (at % Store::kPerChunk + length > Store::kPerChunk || at + length > bytes_.size()) {
      return nullptr;
    }
    return &bytes_[at];
  }

  // In line, as the arrays' own: the log reserves and commits room for every text of every call.
  [[gnu::always_inline]] std::uint8_t* Reserve(std::size_t length) { return bytes_.Reserve(length); }
  [[gnu::always_inline]] void Commit(std::size_t length) { bytes_.Commit(length); }
  void SkipToNextChunk() { bytes_.SkipToNextChunk(); }

  // Reads from a position onwards.
  class Reader {
   public:
    Reader(const ByteStream& stream, std::size_t at) : stream_(stream), at_(at) {}
    std::uint8_t Byte() {
      if (next_ == end_) Refill();
      ++at_;
      return *next_++;
    }
    std::uint64_t Number() {
      std::uint64_t value = 0;
      for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = Byte();
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) return value;
      }
    }
    std::size_t At() const { return at_; }

   private:
    // The rest of the chunk that holds at_.
    void Refill() {
      const std::size_t offset = at_ % Store::kPerChunk;
      next_ = &stream_.bytes_[at_];
      end_ = next_ + (Store::kPerChunk - offset);
    }

    const ByteStream& stream_;
    std::size_t at_;
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
  };

 private:
  using Store = ChunkedArray<std::uint8_t>;
  Store bytes_;
};

}  // namespace hostos::detail

#endif  // VEXAMF_PLATFORM_HOST_LOG_STORE_H
