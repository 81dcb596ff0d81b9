/*
 * Reads a material's text into a map from name token to parameter and answers typed lookups from
 * it. Parse has to succeed before the getters can find anything. It works out a value's number,
 * text and vector forms once, so a getter only looks up the token, checks that the form it needs
 * is there and converts it. A getter that returns false leaves its output untouched.
 */
#include "textmaterial.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cerrno>
#include <cstdlib>

namespace
{
bool IsNumber(const KeyValues3* value)
{
	const KV3BasicType_t type = value->GetType();
	return type == KV3_TYPE_BOOL || type == KV3_TYPE_INT || type == KV3_TYPE_UINT || type == KV3_TYPE_DOUBLE;
}

// Whole text as one number; false for anything else.
bool ParseNumber(const std::string& text, double& out)
{
	if (text.empty())
		return false;
	char* end = nullptr;
	// strtod reports overflow through errno but never clears it, so an old error would otherwise
	// reject a good number.
	errno = 0;
	out = std::strtod(text.c_str(), &end);
	while (end && (*end == ' ' || *end == '\t'))
		++end;
	// Trailing blanks were skipped above, so "2.5 " passes, while "2.5 x" and "1 2 3" stop before
	// the terminator and fail.
	return errno == 0 && end != text.c_str() && *end == '\0';
}

// "[1 2 3 4]" or "1 2 3": the numbers in order, stopping at the first that is not one.
std::vector<float> ParseVectorText(const std::string& text)
{
	std::vector<float> values;
	const char* p = text.c_str();
	while (*p == ' ' || *p == '\t' || *p == '[')
		++p;
	for (;;)
	{
		char* end = nullptr;
		const float value = std::strtof(p, &end);
		// No progress means no further number: the closing bracket, a word or the end of the text
		// ends the loop here.
		if (end == p)
			break;
		values.push_back(value);
		p = end;
		while (*p == ' ' || *p == '\t' || *p == ',')
			++p;
	}
	return values;
}
} // namespace

bool CTextMaterial::Parse(CUtlBuffer& text, const char* fileName)
{
	KeyValues3 root;
	CUtlString error;
	if (!LoadKV3FromKV3OrKV1(&root, &error, &text, fileName) || !root.IsTable())
	{
		Warning("Material %s cannot be read: %s\n", fileName, error.Get());
		return false;
	}
	for (int i = 0; i < root.GetMemberCount(); ++i)
	{
		const KeyValues3* value = root.GetMember(i);
		Param_t param;
		if (IsNumber(value))
		{
			param.m_bNumber = true;
			param.m_flNumber = value->GetDouble();
		}
		else if (value->IsString())
		{
			// One text can fill several forms: "2.5" becomes a number and a one-element vector,
			// while "[1 2 3]" is no number but gives three elements.
			param.m_Text = value->GetString();
			param.m_bNumber = ParseNumber(param.m_Text, param.m_flNumber);
			param.m_Vector = ParseVectorText(param.m_Text);
		}
		else if (value->IsArray())
		{
			auto* array = const_cast<KeyValues3*>(value);
			for (int e = 0; e < array->GetArrayElementCount(); ++e)
			{
				const KeyValues3* element = array->GetArrayElement(e);
				// The first element that is not a number ends the vector; with fewer than three
				// before it, GetVectorParam finds nothing.
				if (!element || !IsNumber(element))
					break;
				param.m_Vector.push_back(float(element->GetDouble()));
			}
		}
		else
		{
			continue;
		}
		// Assignment replaces an earlier entry, so the last of several keys with the same token
		// wins.
		m_Params[CUtlStringToken(root.GetMemberNameText(i)).GetHashCode()] = std::move(param);
	}
	return true;
}

const CTextMaterial::Param_t* CTextMaterial::Find(CUtlStringToken name) const
{
	const auto it = m_Params.find(name.GetHashCode());
	return it == m_Params.end() ? nullptr : &it->second;
}

bool CTextMaterial::GetIntParam(CUtlStringToken name, int32& out) const
{
	const Param_t* param = Find(name);
	// NaN and numbers beyond the int32 range have no int32 value (their conversion would be undefined).
	if (!param || !param->m_bNumber || !(param->m_flNumber > -2147483649.0 && param->m_flNumber < 2147483648.0))
		return false;
	// The cast truncates toward zero, which is why the bounds lie one beyond the int32 limits:
	// -2147483648.9 still gives -2147483648.
	out = int32(param->m_flNumber);
	return true;
}

bool CTextMaterial::GetFloatParam(CUtlStringToken name, float& out) const
{
	const Param_t* param = Find(name);
	if (!param || !param->m_bNumber)
		return false;
	out = float(param->m_flNumber);
	return true;
}

bool CTextMaterial::GetVectorParam(CUtlStringToken name, float out[3]) const
{
	const Param_t* param = Find(name);
	// Extra elements are ignored, so a four-number colour yields its first three.
	if (!param || param->m_Vector.size() < 3)
		return false;
	for (int k = 0; k < 3; ++k)
		out[k] = param->m_Vector[std::size_t(k)];
	return true;
}

bool CTextMaterial::GetTextureParam(CUtlStringToken name, MaterialTexture_t& out) const
{
	const Param_t* param = Find(name);
	// Text that reads wholly as a number, such as "1", is not taken for a texture name.
	if (!param || param->m_bNumber || param->m_Text.empty())
		return false;
	out = param->m_Text.c_str();
	return true;
}
