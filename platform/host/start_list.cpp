// The device manager's store of start records: blocks of raw room, a record made in its place as
// it is added, and the texts the records share.
#include <new>
#include <ostream>
#include <stdexcept>

#include "platform/host/host_os.h"

namespace hostos {

const std::string& SharedText::Empty() {
  static const std::string empty;
  return empty;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

StartList::~StartList() {
  for (std::size_t i = 0; i < size_; ++i) (*this)[i].~StartRecord();
  for (StartRecord* block : blocks_) ::operator delete(block);
}

const StartRecord& StartList::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("StartList::at");
  return (*this)[i];
}

StartRecord& StartList::emplace_back() {
  if (size_ == blocks_.size() * kPerBlock) {
    // The list's room first, so that a block is never taken without its place to be freed from.
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 1);
    // Raw room: a record's pages are touched when it is made, not when its block is.
    blocks_.push_back(static_cast<StartRecord*>(::operator new(kBlockBytes)));
  }
  StartRecord* record = new (Block(size_) + size_ % kPerBlock) StartRecord();
  ++size_;
  return *record;
}

SharedText StartList::Share(std::string_view text) {
  if (text.empty()) return SharedText();
  for (const std::string* recent : recent_) {
    if (recent != nullptr && *recent == text) return SharedText(recent);
  }
  const std::string* kept = nullptr;
  if (const auto found = textIndex_.find(text); found != textIndex_.end()) {
    kept = found->second;
  } else {
    kept = &texts_.emplace_back(text);
    textIndex_.emplace(std::string_view(*kept), kept);
  }
  recent_[nextRecent_] = kept;
  nextRecent_ = (nextRecent_ + 1) % kRecent;
  return SharedText(kept);
}

}  // namespace hostos
