// An output string stream in the classic "C" locale, used to build trace texts.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace gtl {

// Stream buffer that appends every character written to an owned string.
class GtuStringBuf : public std::streambuf {
public:
    const std::string& GetString() const { return m_strText; }
    std::string TakeString() { return std::move(m_strText); }

protected:
    int_type overflow(int_type c) override; // appends c; EOF appends nothing, gives 0
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    std::string m_strText;
};

// A standard output stream.
class GtuOstream : public std::ostream {
public:
    explicit GtuOstream(std::streambuf* pBuf) : std::ostream(pBuf) { }
};

// GtuOstream over an embedded GtuStringBuf, imbued with the classic locale so numbers never
// depend on the user's settings.
class GtuBasicOStringStream : public GtuOstream {
public:
    GtuBasicOStringStream();
    ~GtuBasicOStringStream() override;
    const std::string& GetString() const { return m_buf.GetString(); }
    std::string TakeString() { return m_buf.TakeString(); }

private:
    GtuStringBuf m_buf;
};

} // namespace gtl
