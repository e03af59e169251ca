#pragma once
// The document templates compiled from resources/templates/*.txt at build
// time. Read them through TTemplateLoader (which enters them into the resource
// table as type "PSYX") rather than directly.

#include <cstddef>
#include <cstdint>

namespace pd3res {

struct DocumentTemplateEntry {
    int32_t id;
    const unsigned char* data;
    uint32_t size;
};

extern const DocumentTemplateEntry kDocumentTemplates[];
extern const std::size_t kDocumentTemplateCount;

}  // namespace pd3res
