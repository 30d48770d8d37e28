#include "sim/report/json_write.h"

#include <memory>
#include <string>

namespace sim {
namespace {

// Holds what the serialiser hands it until a chunk is full, then writes the chunk.
class ChunkedOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit ChunkedOutput(std::ostream& out) : out_(out) { buffer_.reserve(kChunk); }
  ChunkedOutput(const ChunkedOutput&) = delete;
  ChunkedOutput& operator=(const ChunkedOutput&) = delete;
  ~ChunkedOutput() override { Flush(); }

  void write_character(char c) override {
    buffer_.push_back(c);
    if (buffer_.size() >= kChunk) Flush();
  }
  void write_characters(const char* s, std::size_t length) override {
    buffer_.append(s, length);
    if (buffer_.size() >= kChunk) Flush();
  }
  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{64} << 10;
  std::ostream& out_;
  std::string buffer_;
};

}  // namespace

void WriteJson(std::ostream& out, const nlohmann::ordered_json& json, unsigned indent) {
  const auto output = std::make_shared<ChunkedOutput>(out);
  nlohmann::detail::serializer<nlohmann::ordered_json> serializer(output, ' ');
  serializer.dump(json, indent > 0, false, indent);
  output->Flush();
}

}  // namespace sim
