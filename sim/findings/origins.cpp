#include "sim/findings/origins.h"

#include <map>

namespace sim {
namespace {

std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

void AddOrigins(Findings& findings, const ImportedRegistry& registry) {
  std::map<std::string, regfile::Location> declared;  // folded key path -> its header
  for (const regfile::Op& op : registry.ops) {
    const std::string key = Folded(op.key);
    if (op.kind == regfile::OpKind::CreateKey) {
      declared.emplace(key, op.where);
    } else if (op.kind == regfile::OpKind::DeleteKey) {
      // The key and its subtree: the paths equal to it or starting with it and a '\'.
      for (auto it = declared.lower_bound(key); it != declared.end();) {
        const std::string& path = it->first;
        if (path.compare(0, key.size(), key) != 0) break;
        if (path.size() == key.size() || path[key.size()] == '\\') {
          it = declared.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  for (Child& child : findings.loader.children) {
    const auto found = declared.find(Folded(child.key));
    if (found != declared.end() && found->second.line > 0) {
      child.origin = Origin{found->second.file, found->second.line};
    }
  }
}

}  // namespace sim
