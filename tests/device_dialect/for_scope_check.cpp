// for_scope_check: reads clang's syntax tree of one file in JSON (clang++ -fsyntax-only -Xclang
// -ast-dump=json) on standard input and finds the names that the device's compiler would see
// declared twice in one block. That compiler keeps a variable declared in a for statement's
// initialisation visible after the loop, in the block around it; so two for statements that
// declare one name in one block, or a for statement that declares the name of another variable of
// that block (or of a parameter, in a function's outermost block), do not compile there.
//
//   for_scope_check FILE < tree.json     FILE names the file in the messages
//
// Exit status: 0 none found, 1 found (one line each on standard output), 2 unreadable input.
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

struct Finding {
  std::string function;
  std::string name;
};

const json& Inner(const json& node) {
  static const json kNone = json::array();
  const auto it = node.find("inner");
  return it != node.end() && it->is_array() ? *it : kNone;
}

std::string Kind(const json& node) { return node.is_object() ? node.value("kind", "") : ""; }

void AddVariables(const json& declStmt, std::vector<std::string>& names) {
  for (const json& decl : Inner(declStmt)) {
    if (Kind(decl) == "VarDecl" && decl.contains("name")) names.push_back(decl["name"]);
  }
}

// One block: its own declarations and those of the for statements directly in it, which the
// device's compiler puts in it too; outer: names already declared in that scope (parameters).
void CheckBlock(const json& block, const std::vector<std::string>& outer,
                const std::string& function, std::vector<Finding>& findings) {
  std::map<std::string, bool> declared;  // name -> declared by a for statement
  for (const std::string& name : outer) declared[name] = false;
  for (const json& child : Inner(block)) {
    std::vector<std::string> names;
    bool fromFor = false;
    if (Kind(child) == "DeclStmt") {
      AddVariables(child, names);
    } else if (Kind(child) == "ForStmt" && !Inner(child).empty() &&
               Kind(Inner(child)[0]) == "DeclStmt") {
      AddVariables(Inner(child)[0], names);
      fromFor = true;
    }
    for (const std::string& name : names) {
      const auto it = declared.find(name);
      if (it != declared.end() && (fromFor || it->second)) {
        findings.push_back({function, name});
      }
      declared[name] = declared.count(name) != 0 ? (declared[name] || fromFor) : fromFor;
    }
  }
}

bool IsFunction(const std::string& kind) {
  return kind == "FunctionDecl" || kind == "CXXMethodDecl" || kind == "CXXConstructorDecl" ||
         kind == "CXXDestructorDecl" || kind == "CXXConversionDecl";
}

void Walk(const json& node, const std::string& function, std::vector<Finding>& findings) {
  const std::string kind = Kind(node);
  if (IsFunction(kind)) {
    const std::string name = node.value("name", "");
    std::vector<std::string> parameters;
    for (const json& child : Inner(node)) {
      if (Kind(child) == "ParmVarDecl" && child.contains("name"))
        parameters.push_back(child["name"]);
    }
    for (const json& child : Inner(node)) {
      if (Kind(child) == "CompoundStmt") {
        CheckBlock(child, parameters, name, findings);
        for (const json& grandchild : Inner(child)) Walk(grandchild, name, findings);
      } else {
        Walk(child, name, findings);
      }
    }
    return;
  }
  if (kind == "CompoundStmt") CheckBlock(node, {}, function, findings);
  for (const json& child : Inner(node)) Walk(child, function, findings);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: for_scope_check FILE < clang-ast.json\n";
    return 2;
  }
  const std::string file = argv[1];
  json tree = json::parse(std::cin, nullptr, false);
  if (tree.is_discarded() || !tree.is_object()) {
    std::cerr << file << ": the input is not a syntax tree in JSON\n";
    return 2;
  }
  std::vector<Finding> findings;
  Walk(tree, "", findings);
  for (const Finding& f : findings) {
    std::cout << file << ": in " << (f.function.empty() ? "a block" : f.function) << ", '" << f.name
              << "' is declared twice in one block once a for statement's variable stays in the "
                 "block around it, as the device's compiler keeps it\n";
  }
  return findings.empty() ? 0 : 1;
}
