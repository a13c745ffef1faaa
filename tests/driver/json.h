// The little JSON the driver writes: objects, arrays, strings, whole numbers, logicals, null.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace driver {

class Json {
 public:
  Json() : kind_(Kind::Null) {}
  Json(bool b) : kind_(Kind::Logical), logical_(b) {}
  Json(int n) : kind_(Kind::Number), number_(n) {}
  Json(long n) : kind_(Kind::Number), number_(n) {}
  Json(long long n) : kind_(Kind::Number), number_(n) {}
  Json(const char* s) : kind_(Kind::Text), text_(s) {}
  Json(std::string s) : kind_(Kind::Text), text_(std::move(s)) {}

  static Json Object() {
    Json j;
    j.kind_ = Kind::Object;
    return j;
  }
  static Json Array(std::initializer_list<Json> items) {
    Json j;
    j.kind_ = Kind::Array;
    j.items_.assign(items.begin(), items.end());
    return j;
  }

  // Replaces a member of that name, or adds it at the end.
  void Set(const std::string& name, Json value) {
    for (auto& m : members_) {
      if (m.first == name) {
        m.second = std::move(value);
        return;
      }
    }
    members_.emplace_back(name, std::move(value));
  }
  void Push(Json value) { items_.push_back(std::move(value)); }

  std::string Dump() const {
    std::string out;
    Write(out);
    return out;
  }

 private:
  enum class Kind { Null, Logical, Number, Text, Array, Object };

  static void Quote(const std::string& s, std::string& out) {
    out += '"';
    for (unsigned char c : s) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    out += '"';
  }

  void Write(std::string& out) const {
    switch (kind_) {
      case Kind::Null:
        out += "null";
        break;
      case Kind::Logical:
        out += logical_ ? "true" : "false";
        break;
      case Kind::Number:
        out += std::to_string(number_);
        break;
      case Kind::Text:
        Quote(text_, out);
        break;
      case Kind::Array:
        out += '[';
        for (size_t i = 0; i < items_.size(); ++i) {
          if (i) out += ',';
          items_[i].Write(out);
        }
        out += ']';
        break;
      case Kind::Object:
        out += '{';
        for (size_t i = 0; i < members_.size(); ++i) {
          if (i) out += ',';
          Quote(members_[i].first, out);
          out += ':';
          members_[i].second.Write(out);
        }
        out += '}';
        break;
    }
  }

  Kind kind_;
  bool logical_ = false;
  long long number_ = 0;
  std::string text_;
  std::vector<Json> items_;
  std::vector<std::pair<std::string, Json>> members_;
};

}  // namespace driver
