/*
 * Turns a material's text into attributes keyed by name token, a list of vertex inputs, mapping
 * sizes for two sets and the name of a colour texture. The constructor seeds the common inputs and
 * Parse adds what the text declares; the getters shown here then read the stored results without
 * going back to the text. Numeric and bool attributes are stored both as a number and as text,
 * while text attributes are converted when asked for.
 */
#include "toolmaterial.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace
{
// The whole text as one number (surrounding blanks allowed); false for anything else.
bool ParseNumber(const char* text, double& out)
{
	while (*text == ' ' || *text == '\t')
		++text;
	// Blank text is refused here, before strtod runs.
	if (!*text)
		return false;
	char* end = nullptr;
	// Cleared because strtod sets errno on overflow but does not reset it on success.
	errno = 0;
	out = std::strtod(text, &end);
	while (end && (*end == ' ' || *end == '\t'))
		++end;
	return errno == 0 && end != text && *end == '\0';
}

// The number truncated toward zero when that is an int32; false for NaN and for numbers beyond the range, whose
// conversion would be undefined.
bool TruncateToInt32(double number, int32& out)
{
	// Both comparisons are false for NaN, so the negated form rejects it too. The open bounds
	// admit fractions that truncate into range: 2147483647.9 gives 2147483647.
	if (!(number > -2147483649.0 && number < 2147483648.0))
		return false;
	out = int32(number);
	return true;
}

// Compares names without regard to case and returns the first match in file order, or null. The
// pointer belongs to the table and must not outlive it.
const KeyValues3* FindTableMember(const KeyValues3& table, const char* name)
{
	for (int i = 0; i < table.GetMemberCount(); ++i)
	{
		if (!strcasecmp(table.GetMemberNameText(i), name))
			return table.GetMember(i);
	}
	return nullptr;
}

// A mapping size, where 0 stands for "not declared". The text "100" gives 100, and "1e12" parses
// but fits no int32, so it gives 0 like a missing key.
int32 NumberMember(const KeyValues3& table, const char* name)
{
	const KeyValues3* value = FindTableMember(table, name);
	if (!value)
		return 0;
	double number = 0.0;
	int32 size = 0;
	if (value->IsString())
		return ParseNumber(value->GetString(), number) && TruncateToInt32(number, size) ? size : 0;
	return value->GetInt32(0);
}
} // namespace

CToolTextMaterial::CToolTextMaterial()
{
	// These come first and in this order for every material; inputs from the text are appended
	// after them.
	for (const char* input : {"position", "normal", "tangent", "uv"})
		m_VertexInputs.emplace_back(input);
}

bool CToolTextMaterial::Parse(CUtlBuffer& text, const char* fileName)
{
	KeyValues3 root;
	CUtlString error;
	if (!LoadKV3FromKV3OrKV1(&root, &error, &text, fileName) || !root.IsTable())
	{
		Warning("Material %s cannot be read: %s\n", fileName, error.Get());
		return false;
	}
	// The first block naming an attribute wins.
	if (const KeyValues3* attributes = FindTableMember(root, "Attributes"))
		AddAttributes(attributes);
	if (const KeyValues3* attributes = FindTableMember(root, "SystemAttributes"))
		AddAttributes(attributes);

	// Inputs beyond the common ones: an array of names or a text of names separated by blanks or commas.
	if (const KeyValues3* inputs = FindTableMember(root, "VertexInputs"))
	{
		// Elements that are not strings are skipped without ending the list.
		if (inputs->IsArray())
		{
			auto* array = const_cast<KeyValues3*>(inputs);
			for (int i = 0; i < array->GetArrayElementCount(); ++i)
			{
				const KeyValues3* element = array->GetArrayElement(i);
				if (element && element->IsString())
					AddVertexInput(element->GetString());
			}
		}
		else if (inputs->IsString())
		{
			// Commas and tabs become blanks, so one separator is left to split on. "uv1,
			// VertexPaintTintColor UV" yields three names, of which "UV" is dropped later as a
			// repeat of "uv".
			std::string names = inputs->GetString();
			for (char& c : names)
			{
				if (c == ',' || c == '\t')
					c = ' ';
			}
			std::size_t start = 0;
			while (start < names.size())
			{
				// find gives npos after the last name; min turns that into the text's length, so
				// the last name is cut properly and start then passes the end of the loop.
				const std::size_t end = std::min(names.find(' ', start), names.size());
				// Two separators in a row, as in ", ", give an empty piece, which is skipped.
				if (end > start)
					AddVertexInput(names.substr(start, end - start).c_str());
				start = end + 1;
			}
		}
	}

	// The first index is the set, the second the direction: 0 for width, 1 for height. Keys
	// without a suffix belong to set 0.
	m_nMappingSize[0][0] = NumberMember(root, "MappingWidth");
	m_nMappingSize[0][1] = NumberMember(root, "MappingHeight");
	m_nMappingSize[1][0] = NumberMember(root, "MappingWidth1");
	m_nMappingSize[1][1] = NumberMember(root, "MappingHeight1");

	// The colour texture by its compiled resource name; a constant colour ("[1 1 1 1]") names no texture.
	if (const KeyValues3* color = FindTableMember(root, "TextureColor"); color && color->IsString())
	{
		CResourceNameTyped texture;
		// Forcing the extension maps the source image to its compiled resource, so a name ending
		// in ".tga" becomes one ending in ".ztex". If the name cannot be set, no texture is
		// recorded.
		if (color->GetString()[0] != '[' && texture.SetNameForcingExtension(color->GetString(), ResourceTypeCodeFromExtension("ztex")))
			m_ColorTexture = texture.GetName();
	}
	return true;
}

// Stores each scalar member of a block under its name token. A block that is not a table adds
// nothing.
void CToolTextMaterial::AddAttributes(const KeyValues3* block)
{
	if (!block->IsTable())
		return;
	for (int i = 0; i < block->GetMemberCount(); ++i)
	{
		const KeyValues3* value = block->GetMember(i);
		Attribute_t attribute;
		char number[64];
		switch (value->GetType())
		{
		case KV3_TYPE_BOOL:
			attribute.m_Kind = Attribute_t::BOOL;
			attribute.m_flNumber = value->GetBool() ? 1.0 : 0.0;
			// The text form matches the number, so a typed true reads as "1" through
			// GetStringAttribute.
			attribute.m_Text = value->GetBool() ? "1" : "0";
			break;
		case KV3_TYPE_INT:
		case KV3_TYPE_UINT:
			attribute.m_Kind = Attribute_t::NUMBER;
			attribute.m_flNumber = double(value->GetInt());
			snprintf(number, sizeof(number), "%lld", static_cast<long long>(value->GetInt()));
			attribute.m_Text = number;
			break;
		case KV3_TYPE_DOUBLE:
			attribute.m_Kind = Attribute_t::NUMBER;
			attribute.m_flNumber = value->GetDouble();
			// %g keeps six significant digits, so 1e10 reads as "1e+10"; the number stored above
			// keeps full precision for the int and bool getters.
			snprintf(number, sizeof(number), "%g", value->GetDouble());
			attribute.m_Text = number;
			break;
		case KV3_TYPE_STRING:
			attribute.m_Text = value->GetString();
			break;
		default:
			// Continues the for loop, so arrays, tables and nulls never reach the insertion below.
			continue;
		}
		// try_emplace keeps an existing entry. Since Parse adds "Attributes" first, a
		// "mapbuilder.nodraw" of "1" there survives a "0" in "SystemAttributes".
		m_Attributes.try_emplace(CUtlStringToken(block->GetMemberNameText(i)).GetHashCode(), std::move(attribute));
	}
}

// Names are unique without regard to case, and the first spelling is the one kept.
void CToolTextMaterial::AddVertexInput(const char* name)
{
	if (!name || !*name)
		return;
	for (const std::string& input : m_VertexInputs)
	{
		if (!strcasecmp(input.c_str(), name))
			return;
	}
	m_VertexInputs.emplace_back(name);
}

const CToolTextMaterial::Attribute_t* CToolTextMaterial::Find(CUtlStringToken name) const
{
	const auto it = m_Attributes.find(name.GetHashCode());
	return it == m_Attributes.end() ? nullptr : &it->second;
}

// False means either no such attribute or no int32 value, and out is then unchanged. The text
// "2.5" gives 2, while "skybox" and "1e10" give nothing.
bool CToolTextMaterial::GetIntAttribute(CUtlStringToken name, int32& out) const
{
	const Attribute_t* attribute = Find(name);
	double number = 0.0;
	if (!attribute)
		return false;
	if (attribute->m_Kind != Attribute_t::TEXT)
		number = attribute->m_flNumber;
	else if (!ParseNumber(attribute->m_Text.c_str(), number))
		return false;
	return TruncateToInt32(number, out);
}

bool CToolTextMaterial::GetBoolAttribute(CUtlStringToken name, bool& out) const
{
	const Attribute_t* attribute = Find(name);
	if (!attribute)
		return false;
	if (attribute->m_Kind != Attribute_t::TEXT)
	{
		// Any nonzero number is true, with no int32 limit: 0.5 and 1e10 are both true, although
		// the first truncates to 0 as an int and the second has no int value.
		out = attribute->m_flNumber != 0.0;
		return true;
	}
	double number = 0.0;
	// The words are tried before the number; text that is neither gives no answer, which differs
	// from false.
	if (!strcasecmp(attribute->m_Text.c_str(), "true"))
		out = true;
	else if (!strcasecmp(attribute->m_Text.c_str(), "false"))
		out = false;
	else if (ParseNumber(attribute->m_Text.c_str(), number))
		out = number != 0.0;
	else
		return false;
	return true;
}

const char* CToolTextMaterial::GetStringAttribute(CUtlStringToken name) const
{
	const Attribute_t* attribute = Find(name);
	// The pointer refers to the stored attribute's own text, so it is good only while this
	// material lives.
	return attribute ? attribute->m_Text.c_str() : nullptr;
}

const char* CToolTextMaterial::GetVertexInputName(int32 index) const
{
	// Null for an index outside the list, so a caller can count up from 0 until it gets null.
	return index >= 0 && index < int32(m_VertexInputs.size()) ? m_VertexInputs[std::size_t(index)].c_str() : nullptr;
}
