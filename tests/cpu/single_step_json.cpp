// SPDX-License-Identifier: MIT
#include "single_step_json.h"

#include <string>
#include <tuple>

namespace cpu_test {
namespace {

// A JSON value, just enough for the test files: numbers are integers.
struct Value {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  long long number = 0;
  std::string text;
  std::vector<Value> items;  // array elements, or object member values
  // Object member names, parallel to items. (A vector of pairs would need Value complete.)
  std::vector<std::string> keys;

  const Value* Member(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &items[i];
    }
    return nullptr;
  }
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool ParseDocument(Value* out) {
    if (!ParseValue(out, 0)) return false;
    SkipSpace();
    if (pos_ != text_.size()) return Fail("text after the value");
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  // The files nest four deep; the cap keeps a broken line from recursing without end.
  static constexpr int kMaxDepth = 16;

  bool Fail(const char* what) {
    error_ = std::string(what) + " at offset " + std::to_string(pos_);
    return false;
  }
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }
  bool Consume(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool ParseValue(Value* out, int depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    SkipSpace();
    if (pos_ >= text_.size()) return Fail("value expected");
    const char c = text_[pos_];
    if (c == '{') return ParseObject(out, depth);
    if (c == '[') return ParseArray(out, depth);
    if (c == '"') {
      out->kind = Value::Kind::kString;
      return ParseString(&out->text);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(out);
    for (const auto& [word, kind, truth] :
         {std::tuple{"true", Value::Kind::kBool, 1}, std::tuple{"false", Value::Kind::kBool, 0},
          std::tuple{"null", Value::Kind::kNull, 0}}) {
      if (text_.substr(pos_).starts_with(word)) {
        pos_ += std::string_view(word).size();
        out->kind = kind;
        out->number = truth;
        return true;
      }
    }
    return Fail("unexpected character");
  }
  bool ParseNumber(Value* out) {
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    const std::size_t start = pos_;
    long long n = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (n > 1'000'000'000) return Fail("number too large");
      n = n * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (pos_ == start) return Fail("digit expected");
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      return Fail("only integers are expected");
    }
    out->kind = Value::Kind::kNumber;
    out->number = negative ? -n : n;
    return true;
  }
  bool ParseString(std::string* out) {
    ++pos_;  // opening quote
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (pos_ >= text_.size()) break;
        const char e = text_[pos_++];
        if (e != '"' && e != '\\' && e != '/') return Fail("unsupported escape");
        out->push_back(e);
      } else {
        out->push_back(c);
      }
    }
    return Fail("unterminated string");
  }
  bool ParseArray(Value* out, int depth) {
    ++pos_;
    out->kind = Value::Kind::kArray;
    if (Consume(']')) return true;
    do {
      out->items.emplace_back();
      if (!ParseValue(&out->items.back(), depth + 1)) return false;
    } while (Consume(','));
    return Consume(']') || Fail("',' or ']' expected");
  }
  bool ParseObject(Value* out, int depth) {
    ++pos_;
    out->kind = Value::Kind::kObject;
    if (Consume('}')) return true;
    do {
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("member name expected");
      std::string key;
      if (!ParseString(&key)) return false;
      if (!Consume(':')) return Fail("':' expected");
      out->keys.push_back(std::move(key));
      out->items.emplace_back();
      if (!ParseValue(&out->items.back(), depth + 1)) return false;
    } while (Consume(','));
    return Consume('}') || Fail("',' or '}' expected");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

// Reads member `key` of `obj` as an integer in [0, max].
bool ReadInt(const Value& obj, std::string_view key, long long max, long long* out,
             std::string* error) {
  const Value* v = obj.Member(key);
  if (v == nullptr || v->kind != Value::Kind::kNumber || v->number < 0 || v->number > max) {
    *error = "member \"" + std::string(key) + "\" missing or out of range";
    return false;
  }
  *out = v->number;
  return true;
}

bool ReadState(const Value* obj, const char* which, CpuState* out, std::string* error) {
  if (obj == nullptr || obj->kind != Value::Kind::kObject) {
    *error = std::string("object \"") + which + "\" missing";
    return false;
  }
  long long pc, s, a, x, y, p;
  if (!ReadInt(*obj, "pc", 0xFFFF, &pc, error) || !ReadInt(*obj, "s", 0xFF, &s, error) ||
      !ReadInt(*obj, "a", 0xFF, &a, error) || !ReadInt(*obj, "x", 0xFF, &x, error) ||
      !ReadInt(*obj, "y", 0xFF, &y, error) || !ReadInt(*obj, "p", 0xFF, &p, error)) {
    return false;
  }
  out->pc = static_cast<std::uint16_t>(pc);
  out->s = static_cast<std::uint8_t>(s);
  out->a = static_cast<std::uint8_t>(a);
  out->x = static_cast<std::uint8_t>(x);
  out->y = static_cast<std::uint8_t>(y);
  out->p = static_cast<std::uint8_t>(p);
  const Value* ram = obj->Member("ram");
  if (ram == nullptr || ram->kind != Value::Kind::kArray) {
    *error = std::string("\"ram\" of \"") + which + "\" missing";
    return false;
  }
  out->ram.clear();
  for (const Value& pair : ram->items) {
    if (pair.kind != Value::Kind::kArray || pair.items.size() != 2 ||
        pair.items[0].kind != Value::Kind::kNumber || pair.items[1].kind != Value::Kind::kNumber ||
        pair.items[0].number < 0 || pair.items[0].number > 0xFFFF || pair.items[1].number < 0 ||
        pair.items[1].number > 0xFF) {
      *error = std::string("bad [address, value] pair in \"") + which + "\"";
      return false;
    }
    out->ram.emplace_back(static_cast<std::uint16_t>(pair.items[0].number),
                          static_cast<std::uint8_t>(pair.items[1].number));
  }
  return true;
}

}  // namespace

bool ParseSingleStepCase(std::string_view line, SingleStepCase* out, std::string* error) {
  Value root;
  Parser parser(line);
  if (!parser.ParseDocument(&root)) {
    *error = parser.error();
    return false;
  }
  if (root.kind != Value::Kind::kObject) {
    *error = "the line is not an object";
    return false;
  }
  const Value* name = root.Member("name");
  out->name = (name != nullptr && name->kind == Value::Kind::kString) ? name->text : "";
  if (!ReadState(root.Member("initial"), "initial", &out->initial, error) ||
      !ReadState(root.Member("final"), "final", &out->final_state, error)) {
    return false;
  }
  const Value* cycles = root.Member("cycles");
  if (cycles == nullptr || cycles->kind != Value::Kind::kArray) {
    *error = "\"cycles\" missing";
    return false;
  }
  out->cycles = static_cast<int>(cycles->items.size());
  return true;
}

}  // namespace cpu_test
