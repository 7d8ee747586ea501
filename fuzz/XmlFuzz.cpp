// XML documents, read from memory and written back.
#include "FuzzSupport.h"
#include "util/XML.h"

// Parses inputs of up to 1 MiB and, when that succeeds, parses the text written from the result
// again, ignoring the second outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    if (size > 1 << 20)
        return 0;
    CXML xml;
    if (xml.LoadBuffer(data, static_cast<unsigned>(size))) {
        const std::string text = xml.ToString();
        CXML again;
        again.LoadBuffer(text.data(), static_cast<unsigned>(text.size()));
    }
    return 0;
}
