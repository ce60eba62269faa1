#pragma once

#include "dsp/ParameterTable.h"

#include <cstddef>
#include <string>

/** Reads a saved state block: the framework's binary frame (magic number, XML length, the XML text,
    a zero byte) around an XML document whose root is "STATE" (in any case) with one "PARAM"
    element per parameter ("id" and a plain decimal "value"). The XML is read by a streaming parser
    that keeps its own stack, so no nesting can exhaust the program's; anything a state never holds
    (a DTD, an entity, a CDATA section, elements deeper than STATE > PARAM) or malformed XML refuses
    the whole block. */
struct StateBlockReading
{
    /** Empty when the block was read; otherwise why it was refused. */
    std::string problem;
    /** Every parameter's value: the block's, or the default where it has none (or no plain finite
        number). */
    kt::ParameterValues values = kt::defaultParameterValues();

    bool ok() const noexcept { return problem.empty(); }
};

/** The largest state block accepted; ours are about 1 KB. */
inline constexpr size_t kMaxStateBlockBytes = 1 << 20;

StateBlockReading readStateBlock (const void* data, size_t sizeInBytes);

/** A plain decimal number (as every version writes in a state, and as a command line takes one),
    finite and within a double's range; nothing else, so "abc", "", "0x10" or "1e-999" are not read
    as 0, 16 or 0. Spaces around it are allowed. */
bool readPlainNumber (const std::string& text, double& value);
