// The caller-supplied mapper that a model archive needs for its header, class table and object
// graph. The programs supply none: they use archives as plain value streams.
#pragma once

namespace gtl {

class GtmArchive;

class GtmArchiveMapper {
public:
    virtual ~GtmArchiveMapper() = default;
    virtual void Attach(GtmArchive& archive) = 0;
    virtual void Detach() = 0;
};

} // namespace gtl
