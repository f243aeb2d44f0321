// A GLSL text's tokens, as the joiner, the name shortener and the routine
// editor read it: names, numbers and punctuation, with white space and
// comments only between them, each with its span in the text; and a text
// written out again with spans of it replaced. Every edit of a program text
// goes over these tokens, never over its characters by another way.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hollow::glsl {

enum class Kind { Name, Number, Punctuation };

struct Token {
  Kind kind;
  size_t begin, end;
};

// Reads a GLSL text one token at a time. `source` names the text in messages.
class Lexer {
 public:
  Lexer(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {}

  // The next token, or false at the end of the text. Throws
  // std::runtime_error naming the source for an unterminated comment.
  bool next(Token& token);

 private:
  void skipSpaceAndComments();
  // Moves past one token and says what it is.
  Kind lexOne();

  std::string_view text_;
  std::string source_;
  size_t at_ = 0;
};

// A text and its tokens, read once.
struct Tokens {
  Tokens(const std::string& text, const std::string& source = "the program text");

  size_t size() const { return list.size(); }
  std::string_view view(size_t i) const { return std::string_view(text).substr(list[i].begin, list[i].end - list[i].begin); }
  std::string name(size_t i) const { return std::string(view(i)); }
  bool is(size_t i, std::string_view s) const { return i < list.size() && view(i) == s; }
  bool isName(size_t i) const { return i < list.size() && list[i].kind == Kind::Name; }

  // The token that closes the bracket opened at `open`, or npos.
  size_t closing(size_t open) const;

  const std::string& text;
  std::vector<Token> list;
};

// A text written out again from its start, with spans of it replaced in order.
class Rewrite {
 public:
  explicit Rewrite(const std::string& text) : text_(text) {}

  void replace(size_t begin, size_t end, std::string_view with);
  std::string finish();

 private:
  const std::string& text_;
  std::string out_;
  size_t copied_ = 0;
};

// Whether `name` is one of GLSL's types or one of the `structs` the text declares.
bool isTypeName(const std::string& name, const std::set<std::string>& structs);

}  // namespace hollow::glsl
