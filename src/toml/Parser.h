#pragma once

// The reading context of one parse call; internal to the library.

#include "toml/Toml.h"

namespace velmora::toml
{
class Parser
{
public:
    Parser (std::string_view text, int source);

    ParseResult run();

    // One part of a dotted key or header path.
    struct KeyPart
    {
        std::string text; // unescaped
        std::size_t offset = 0;
        Position position;
    };

    // The scalar reader; it shares the cursor, the limit and the first error with the rest.
    Value scalar();
    std::string string (bool keyMode);
    bool digits (std::size_t& offset, std::size_t tokenEnd, bool fractionMode, std::size_t& count);

private:
    using Key = std::vector<KeyPart>;

    std::optional<Error> document (Table& root);
    void prescan();
    void keyValueLine (Table& current, int baseDepth);
    Table* headerLine (Table& root, int& baseDepth);
    bool key (Key& parts, int baseDepth, bool inlineMode);
    Table* header (Table& root, Key& parts, bool isArray, Position headerPosition);
    void assign (Table& into, Key& parts, Value&& value);
    Value* insert (Table& into, KeyPart& part, Value&& value);
    Value value (int depth);
    void array (Value& result, int depth);
    void inlineTable (Table& result, int depth);
    void skipBlank();
    void skipSpaces();
    void skipComment();
    bool atLineEnd() const; // limit, LF or CR LF
    int peek() const { return cursor < limit ? static_cast<unsigned char> (text[cursor]) : -1; }
    void fail (ErrorCode code, std::size_t offset);
    Position positionAt (std::size_t offset);
    Error errorAt (ErrorCode code, std::size_t offset) const;

    std::string_view text;
    int source;
    std::size_t cursor = 0;
    std::size_t limit;
    std::size_t entryCount = 0;

    bool failed = false;
    ErrorCode failCode = ErrorCode::TextTooLong;
    std::size_t failOffset = 0;

    bool prescanFailed = false;
    ErrorCode prescanCode = ErrorCode::TextTooLong;
    std::size_t prescanOffset = 0;

    std::size_t cacheOffset = 0;
    int cacheLine = 1;
    int cacheColumn = 1;

    // Reused between lines so that most keys cost no allocation for the part list.
    Key lineKey;
};
} // namespace velmora::toml
