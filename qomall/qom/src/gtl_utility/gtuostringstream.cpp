#include "qomall/qom/src/gtl_utility/gtuostringstream.h"

#include <locale>

namespace gtl {

GtuStringBuf::int_type GtuStringBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    m_strText.push_back(traits_type::to_char_type(c));
    return c;
}

std::streamsize GtuStringBuf::xsputn(const char* s, std::streamsize n)
{
    m_strText.append(s, static_cast<size_t>(n));
    return n;
}

// The base is constructed before m_buf; it is handed the buffer only once that exists.
GtuBasicOStringStream::GtuBasicOStringStream() : GtuOstream(nullptr)
{
    rdbuf(&m_buf);
    imbue(std::locale::classic());
}

GtuBasicOStringStream::~GtuBasicOStringStream()
{
    m_buf.pubsync();
}

} // namespace gtl
