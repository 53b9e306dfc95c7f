#pragma once
// An icon file (.ico) taken apart into the resources an executable carries:
// one icon-group directory and one icon resource per image (portable).
//
// .ico:        WORD 0, WORD 1, WORD count, count x 16-byte entries
//              (BYTE w, h, colours, 0; WORD planes, bits; DWORD size, offset)
// icon group:  WORD 0, WORD 1, WORD count, count x 14-byte entries
//              (the same first 12 bytes; WORD resource id instead of the offset)
#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"

namespace vd {

struct IconResources {
    String group;          // the RT_GROUP_ICON bytes
    Vector<String> images; // the RT_ICON bytes, ids firstId, firstId+1, ...
};

// False for data that is not a well-formed icon file: a wrong header, no
// image, an entry or image outside the data.
bool IconResourcesFromFile(const String& ico, uint16_t firstId, IconResources& out);

} // namespace vd
