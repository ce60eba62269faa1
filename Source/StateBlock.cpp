/*
 * Checks a saved state block's binary frame, then feeds its XML to expat through Reader, whose
 * callbacks fill one value per known parameter and stop the parse at the first thing a state never
 * holds. The first reason for refusing is the one kept. Any refusal or parse error replaces every
 * value with the defaults, so a refused block never yields a mix of read values and default
 * values. Text becomes a parameter value only through readPlainNumber.
 */
#include "StateBlock.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cctype>
#include <string>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// The first four bytes, read little-endian, must equal this before anything else in the block is
// looked at.
constexpr uint32_t kStateMagic = 0x21324356;

/** A state's XML goes no deeper than STATE > PARAM. */
constexpr int kMaxStateDepth = 2;

// Assembles the value byte by byte, so the result is the same on any host byte order and p needs
// no alignment.
uint32_t littleEndian32 (const void* p) noexcept
{
    const auto* b = static_cast<const unsigned char*> (p);
    return (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
}

// ASCII case-blind comparison that also requires both strings to end together, so "STATES" does
// not match "STATE".
bool equalsIgnoringCase (const char* a, const char* b) noexcept
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::tolower ((unsigned char) *a) != std::tolower ((unsigned char) *b))
            return false;
    return *a == 0 && *b == 0;
}

// Parse state that the expat callbacks share through the user-data pointer; result.values starts
// at the defaults, and only recognised PARAM elements overwrite entries.
struct Reader
{
    XML_Parser parser = nullptr;
    StateBlockReading result;
    // Marks the parameters already met, so a repeated PARAM for the same id is ignored.
    std::array<bool, kt::kParameterCount> seen {};
    // Current element depth: 1 is the root, 2 its children; start raises it and onEnd lowers it.
    int depth = 0;
    bool sawRoot = false;

    // Keeps only the first reason and halts the parser for good, so XML_Parse then returns an
    // error whose generic message readStateBlock does not put over this one.
    void refuse (const char* why)
    {
        if (result.problem.empty())
            result.problem = why;
        XML_StopParser (parser, XML_FALSE);
    }

    void start (const char* name, const char** attributes)
    {
        // Depth is raised before the check, so a third-level element is refused as soon as it
        // opens.
        ++depth;
        if (depth > kMaxStateDepth)
            return refuse ("its elements nest deeper than a state's (more than 2 levels)");
        if (depth == 1)
        {
            sawRoot = true;
            if (! equalsIgnoringCase (name, "STATE"))
                return refuse ("its XML is not a state (the root element is not STATE)");
            return;
        }
        // Second-level elements other than PARAM are skipped without refusal; PARAM is matched
        // case-sensitively, unlike the root.
        if (std::strcmp (name, "PARAM") != 0)
            return;

        const char* id = nullptr;
        const char* value = nullptr;
        // expat passes attributes as a null-terminated list of name/value pairs, hence the step of
        // two.
        for (auto a = attributes; a[0] != nullptr; a += 2)
        {
            if (std::strcmp (a[0], "id") == 0)
                id = a[1];
            else if (std::strcmp (a[0], "value") == 0)
                value = a[1];
        }
        // A PARAM with no id, or with an id not in the parameter table, changes nothing.
        if (id == nullptr)
            return;
        const int index = kt::parameterIndex (id);
        // The first element for a parameter counts, as it always has.
        if (index < 0 || seen[(size_t) index])
            return;
        seen[(size_t) index] = true;
        double saved = 0.0;
        // A missing or non-plain value still marks the parameter as seen, so a later PARAM with
        // the same id cannot supply it and the default stays.
        if (value != nullptr && readPlainNumber (value, saved))
            result.values[(size_t) index] = (float) saved;
    }

    static void XMLCALL onStart (void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Reader*> (self)->start (name, attributes);
    }
    static void XMLCALL onEnd (void* self, const XML_Char*) { --static_cast<Reader*> (self)->depth; }
    static void XMLCALL onDeclaration (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reader*> (self)->refuse ("it declares a DTD, an entity or other markup a state never has");
    }
    static void XMLCALL onEntity (void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                  const XML_Char*, const XML_Char*)
    {
        static_cast<Reader*> (self)->refuse ("it declares a DTD, an entity or other markup a state never has");
    }
    static void XMLCALL onCdata (void* self)
    {
        static_cast<Reader*> (self)->refuse ("it declares a DTD, an entity or other markup a state never has");
    }
};
} // namespace

// Trims surrounding whitespace, then walks an optional sign, digits with an optional point, and an
// optional exponent that must have digits, and accepts only if nothing follows. For " -1.5e3 " the
// walk counts two digits, reads the exponent 3 and reaches the end, so strtod gives -1500; "1e"
// fails at the exponent and "0x10" fails on the x.
bool readPlainNumber (const std::string& text, double& value)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace ((unsigned char) text[begin]))
        ++begin;
    while (end > begin && std::isspace ((unsigned char) text[end - 1]))
        --end;
    const std::string t = text.substr (begin, end - begin);

    const char* p = t.c_str();
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9')
        ++p, ++digits;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            ++digits;
    // At least one digit on either side of the point is needed: ".5" and "5." pass, "." and "+" do
    // not.
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! (*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    if (*p != 0)
        return false;
    // Too large or too small for a double (1e999, 1e-999) is no value either.
    errno = 0;
    value = std::strtod (t.c_str(), nullptr);
    return errno != ERANGE && std::isfinite (value);
}

StateBlockReading readStateBlock (const void* data, size_t sizeInBytes)
{
    StateBlockReading refused;
    // The block needs eight header bytes plus at least one byte of text.
    if (data == nullptr || sizeInBytes <= 8)
        return refused.problem = "it is too short to be a state block", refused;
    if (sizeInBytes > kMaxStateBlockBytes)
        return refused.problem = "it is larger than a state block can be (" + std::to_string (sizeInBytes) + " bytes; at most "
                                 + std::to_string (kMaxStateBlockBytes) + ")",
               refused;
    if (littleEndian32 (data) != kStateMagic)
        return refused.problem = "it does not start as a state block does", refused;

    // A declared length of 2^31 or more turns negative here and is refused along with zero.
    const auto textLength = (int32_t) littleEndian32 (static_cast<const char*> (data) + 4);
    if (textLength <= 0)
        return refused.problem = "it holds no XML", refused;
    const char* text = static_cast<const char*> (data) + 8;
    // The declared length is cut to the bytes actually present: a 20-byte block that declares 100
    // bytes gives 12.
    auto available = std::min ((size_t) textLength, sizeInBytes - 8);
    // The text ends at its length or at the first zero byte, as the framework's reader takes it.
    available = (size_t) (std::find (text, text + available, '\0') - text);
    if (available == 0)
        return refused.problem = "it holds no XML", refused;

    Reader reader;
    reader.parser = XML_ParserCreate ("UTF-8");
    if (reader.parser == nullptr)
        return refused.problem = "there was no memory to read it", refused;
    XML_SetUserData (reader.parser, &reader);
    XML_SetElementHandler (reader.parser, Reader::onStart, Reader::onEnd);
    XML_SetStartDoctypeDeclHandler (reader.parser, Reader::onDeclaration);
    XML_SetEntityDeclHandler (reader.parser, Reader::onEntity);
    XML_SetStartCdataSectionHandler (reader.parser, Reader::onCdata);

    // The whole text goes in one final call, so every refusal and every well-formedness error
    // shows up in this status.
    const auto status = XML_Parse (reader.parser, text, (int) available, XML_TRUE);
    if (status == XML_STATUS_ERROR && reader.result.problem.empty())
        reader.result.problem = std::string ("its XML is malformed (") + XML_ErrorString (XML_GetErrorCode (reader.parser)) + ")";
    else if (status != XML_STATUS_OK && reader.result.problem.empty())
        reader.result.problem = "its XML is malformed";
    XML_ParserFree (reader.parser);

    // A parse that succeeded without ever opening a root element is treated as holding no XML.
    if (reader.result.ok() && ! reader.sawRoot)
        reader.result.problem = "it holds no XML";
    // Values read before a refusal are discarded here.
    if (! reader.result.ok())
        reader.result.values = kt::defaultParameterValues();
    return reader.result;
}
