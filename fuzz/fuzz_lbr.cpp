// Classification files: the headings read, or an error; what is read is
// written and read back the same.
#include "classification/ClassificationFile.h"
#include "fuzz/FuzzSupport.h"
#include "text/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const Headings headings = parseClassification(bytes);
        check(parseClassification(classificationBytes(headings)) == headings,
              "the headings read back the same");
    } catch (const FileError&) {
    }
    return 0;
}
