#include <dmserializers/dmserializerkeyvalues2.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>

#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
enum TokenType_t
{
	TOKEN_INVALID,
	TOKEN_EOF,
	TOKEN_OPEN_BRACE,
	TOKEN_CLOSE_BRACE,
	TOKEN_OPEN_BRACKET,
	TOKEN_CLOSE_BRACKET,
	TOKEN_COMMA,
	TOKEN_STRING,
};

constexpr int TRAIL_LEVELS = 64;

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool IsSpace(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// The process-wide error context of keyvalues2 reads.
struct ErrorContext_t
{
	std::string m_FileName;
	int m_nLine = 1;
	const char* m_Trail[TRAIL_LEVELS] = {};
	int m_nDepth = 0;
	int m_nHighWater = 0;
};
ErrorContext_t s_Context;
} // namespace

class CDmSerializerKeyValues2::CReader
{
public:
	CReader(CDmSerializerKeyValues2& owner, const char* text, int length)
		: m_Owner(owner), m_pText(text), m_nLength(length)
	{
	}

	int Position() const { return m_nPos; }

	void Error(const char* fmt, ...)
	{
		char message[2048];
		va_list args;
		va_start(args, fmt);
		std::vsnprintf(message, sizeof(message), fmt, args);
		va_end(args);
		std::string trail;
		for (int i = 0; i < s_Context.m_nHighWater && i < TRAIL_LEVELS; ++i)
		{
			const char* type = s_Context.m_Trail[i] ? s_Context.m_Trail[i] : "";
			trail += i < s_Context.m_nDepth ? std::string(type) + ", " : "(*" + std::string(type) + "*), ";
		}
		Warning("%s(%d) : %s\n%s\n", s_Context.m_FileName.c_str(), s_Context.m_nLine, message, trail.c_str());
	}

	// Next token; a quoted string leaves its unescaped text in m_Token.
	TokenType_t NextToken()
	{
		for (;;)
		{
			while (m_nPos < m_nLength && IsSpace(m_pText[m_nPos]))
			{
				if (m_pText[m_nPos] == '\n')
					++s_Context.m_nLine;
				++m_nPos;
			}
			if (m_nPos + 1 < m_nLength && m_pText[m_nPos] == '/' && m_pText[m_nPos + 1] == '/')
			{
				while (m_nPos < m_nLength && m_pText[m_nPos] != '\n')
					++m_nPos;
				continue;
			}
			break;
		}
		if (m_nPos >= m_nLength || m_pText[m_nPos] == 0)
			return TOKEN_EOF;
		const char c = m_pText[m_nPos];
		switch (c)
		{
		case '{': ++m_nPos; return TOKEN_OPEN_BRACE;
		case '}': ++m_nPos; return TOKEN_CLOSE_BRACE;
		case '[': ++m_nPos; return TOKEN_OPEN_BRACKET;
		case ']': ++m_nPos; return TOKEN_CLOSE_BRACKET;
		case ',': ++m_nPos; return TOKEN_COMMA;
		case '"': break;
		default: return TOKEN_INVALID;
		}
		m_Token.clear();
		int pos = m_nPos + 1;
		int lines = 0;
		while (pos < m_nLength && m_pText[pos] != '"')
		{
			// Plain characters are taken as one run.
			int run = pos;
			while (run < m_nLength && m_pText[run] != '"' && m_pText[run] != '\\' && m_pText[run] != '\n')
				++run;
			if (run > pos)
			{
				m_Token.append(m_pText + pos, static_cast<size_t>(run - pos));
				pos = run;
				continue;
			}
			char ch = m_pText[pos++];
			if (ch == '\n')
				++lines;
			if (ch == '\\' && pos < m_nLength)
			{
				const char e = m_pText[pos++];
				switch (e)
				{
				case 'n': ch = '\n'; break;
				case 't': ch = '\t'; break;
				case 'v': ch = '\v'; break;
				case 'b': ch = '\b'; break;
				case 'r': ch = '\r'; break;
				case 'f': ch = '\f'; break;
				case 'a': ch = '\a'; break;
				case '\\': ch = '\\'; break;
				case '?': ch = '?'; break;
				case '\'': ch = '\''; break;
				case '"': ch = '"'; break;
				default:
					m_Token += '\\';
					ch = e;
					break;
				}
				if (e == '\n')
					++lines;
			}
			m_Token += ch;
		}
		if (pos >= m_nLength)
		{
			Error("Unexpected EOF in quoted string");
			m_nPos = m_nLength;
			return TOKEN_INVALID;
		}
		m_nPos = pos + 1;
		s_Context.m_nLine += lines;
		return TOKEN_STRING;
	}

	// Splits "type:linked" in files of version 3 and lower.
	void SplitLinkedType(std::string& type, std::string& linked) const
	{
		linked.clear();
		if (m_Owner.m_nEncodingVersion > 3)
			return;
		const size_t colon = type.find(':');
		if (colon != std::string::npos)
		{
			linked = type.substr(colon + 1);
			type.resize(colon);
		}
	}

	// The attribute of that name and type, made when missing; null when the name has another type.
	static CDmAttribute* AttributeToFill(CDmElement* pElement, const char* name, int type)
	{
		CDmAttribute* pAttr = pElement->FindAttribute(name);
		if (pAttr)
			return pAttr->GetType() == type ? pAttr : nullptr;
		return pElement->CreateAttribute(name, type);
	}

	bool ReadElement(const std::string& type, bool bPrefix, int* pIndex)
	{
		*pIndex = -1;
		if (s_Context.m_nDepth >= MAX_NESTING_DEPTH)
		{
			Error("Elements nested deeper than %d levels", MAX_NESTING_DEPTH);
			return false;
		}
		const DmElementHandle_t h = g_pDataModel->CreateElement(type.c_str(), "", m_Owner.m_hFile, nullptr);
		CDmElement* pElement = g_pDataModel->GetElement(h);
		if (!pElement)
		{
			Error("Element uses unknown element type %s\n", type.c_str());
			return false;
		}
		pElement->MarkBeingUnserialized();
		*pIndex = m_Owner.m_ReadTable.AddElement(h);

		if (s_Context.m_nDepth > s_Context.m_nHighWater)
			s_Context.m_nHighWater = s_Context.m_nDepth;
		if (s_Context.m_nDepth < TRAIL_LEVELS)
			s_Context.m_Trail[s_Context.m_nDepth] = pElement->GetTypeString();
		++s_Context.m_nDepth;
		const bool ok = ReadElementBody(*pIndex, bPrefix);
		--s_Context.m_nDepth;
		return ok;
	}

	CDmElement* Current(int index) const { return m_Owner.m_ReadTable.GetElementAt(index); }

	bool ReadElementBody(int index, bool bPrefix)
	{
		if (NextToken() != TOKEN_OPEN_BRACE)
		{
			Error("Expecting '{', didn't find it!");
			return false;
		}
		for (;;)
		{
			const TokenType_t t = NextToken();
			if (t == TOKEN_EOF || t == TOKEN_INVALID)
			{
				Error("Expecting '}', didn't find it!");
				return false;
			}
			if (t == TOKEN_CLOSE_BRACE)
				return true;
			if (t != TOKEN_STRING)
			{
				Error("Expecting attribute name, didn't find it!");
				return false;
			}
			const std::string name = m_Token;
			if (NextToken() != TOKEN_STRING)
			{
				Error("Expecting attribute type for attribute %s, didn't find it!", name.c_str());
				return false;
			}
			std::string typeText = m_Token;
			if (typeText == "elementid")
			{
				if (NextToken() != TOKEN_STRING)
				{
					Error("Expecting attribute type for attribute %s, didn't find it!", name.c_str());
					return false;
				}
				if (Z_stricmp_fast(name.c_str(), "id") == 0)
				{
					DmElementId_t id;
					if (!UniqueIdFromString(&id, m_Token.c_str()))
					{
						Error("Encountered invalid element ID data!");
						return false;
					}
					m_Owner.m_ReadTable.SetElementId(index, id, m_Owner.m_nIdConflict);
				}
				continue;
			}
			const int type = g_pDataModel->GetAttributeTypeForName(typeText.c_str());
			bool ok;
			if (type == AT_UNKNOWN)
				ok = ReadInlineElementAttribute(index, name, typeText, bPrefix);
			else if (type == AT_ELEMENT_ARRAY)
			{
				if (bPrefix)
				{
					Error("Encountered an element array attribute '%s' while reading the prefix element", name.c_str());
					return false;
				}
				ok = ReadElementList(index, name);
			}
			else if (IsValueType(type))
				ok = ReadScalar(index, name, type, bPrefix);
			else
				ok = ReadValueList(index, name, type);
			if (!ok)
				return false;
		}
	}

	bool ReadInlineElementAttribute(int index, const std::string& name, std::string typeText, bool bPrefix)
	{
		if (bPrefix)
		{
			Error("Encountered an element attribute '%s' while reading the prefix element", name.c_str());
			return false;
		}
		std::string linked;
		SplitLinkedType(typeText, linked);
		CDmElement* pElement = Current(index);
		CDmAttribute* pAttr = pElement ? AttributeToFill(pElement, name.c_str(), AT_ELEMENT) : nullptr;
		if (!pAttr)
		{
			Error("Attempted to read an attribute (\"%s\") of unknown type %s!\n", name.c_str(), typeText.c_str());
			return false;
		}
		int childIndex = -1;
		const bool ok = ReadElement(typeText, false, &childIndex);
		CDmElement* pChild = Current(childIndex);
		if (pChild && !linked.empty())
			pChild->SetValue("_linked_type_", linked.c_str());
		// The attribute may have moved with its element when an id change took over a reserved handle.
		if (CDmElement* pOwner = Current(index))
			if (CDmAttribute* pNow = pOwner->FindAttribute(name.c_str()))
				pNow->SetValue<DmElementHandle_t>(pChild ? m_Owner.m_ReadTable.GetHandleAt(childIndex)
				                                         : DMELEMENT_HANDLE_INVALID);
		return ok;
	}

	bool ParseValue(CDmAttribute* pAttr, int type, bool bAppend)
	{
		if (type == AT_STRING)
			return pAttr->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol(m_Token.c_str())), true;
		if (type == AT_STRING_ARRAY)
		{
			CDmArrayRef<CUtlSymbolLarge> arr(pAttr);
			return arr.AddToTail(g_pDataModel->GetSymbol(m_Token.c_str())) >= 0;
		}
		CUtlBuffer text(m_Token.c_str(), static_cast<int>(m_Token.size()),
			CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		return bAppend ? pAttr->UnserializeElement(text) : pAttr->Unserialize(text);
	}

	bool ReadScalar(int index, const std::string& name, int type, bool bPrefix)
	{
		if (NextToken() != TOKEN_STRING)
		{
			Error("Expecting quoted attribute value for attribute \"%s\", didn't find one!", name.c_str());
			return false;
		}
		CDmElement* pElement = Current(index);
		CDmAttribute* pAttr = pElement ? AttributeToFill(pElement, name.c_str(), type) : nullptr;
		if (!pAttr)
		{
			Error("Attempted to read an attribute (\"%s\") of an inappropriate type %s!\n", name.c_str(),
				GetAttributeTypeName(type));
			return false;
		}
		if (type == AT_ELEMENT)
		{
			if (bPrefix)
			{
				Error("Encountered an element attribute '%s' while reading the prefix element", name.c_str());
				return false;
			}
			if (m_Token.empty())
				return true;
			DmElementId_t id;
			if (!UniqueIdFromString(&id, m_Token.c_str()))
			{
				Error("Invalid format for element ID encountered for attribute \"%s\"", name.c_str());
				return false;
			}
			m_Owner.m_ReadTable.DeferElementReference(pAttr, id);
			return true;
		}
		if (!ParseValue(pAttr, type, false))
		{
			Error("Error reading attribute \"%s\"", name.c_str());
			return false;
		}
		return true;
	}

	// The shared bracket walk of value and element lists; fn reads one entry from the current token.
	template <typename Fn>
	bool ReadList(Fn&& fn)
	{
		if (NextToken() != TOKEN_OPEN_BRACKET)
		{
			Error("Expecting '[', didn't find it!");
			return false;
		}
		for (int entry = 0;; ++entry)
		{
			TokenType_t t = NextToken();
			if (t == TOKEN_EOF || t == TOKEN_INVALID)
			{
				Error("Expecting ']', didn't find it!");
				return false;
			}
			if (t == TOKEN_CLOSE_BRACKET)
				return true;
			if (entry > 0)
			{
				if (t != TOKEN_COMMA)
				{
					Error("Expecting ',', didn't find it!");
					return false;
				}
				t = NextToken();
			}
			if (!fn(t, entry))
				return false;
		}
	}

	bool ReadValueList(int index, const std::string& name, int type)
	{
		CDmElement* pElement = Current(index);
		CDmAttribute* pAttr = pElement ? AttributeToFill(pElement, name.c_str(), type) : nullptr;
		if (!pAttr)
		{
			Error("Attempted to read an attribute (\"%s\") of an inappropriate type %s!\n", name.c_str(),
				GetAttributeTypeName(type));
			return false;
		}
		return ReadList(
			[&](TokenType_t t, int entry)
			{
				if (t != TOKEN_STRING)
				{
					Error("Expecting array attribute value, didn't find it!");
					return false;
				}
				if (!ParseValue(pAttr, type, true))
				{
					Error("Error reading in array attribute \"%s\" element %d", name.c_str(), entry);
					return false;
				}
				return true;
			});
	}

	bool ReadElementList(int index, const std::string& name)
	{
		CDmElement* pElement = Current(index);
		CDmAttribute* pAttr = pElement ? AttributeToFill(pElement, name.c_str(), AT_ELEMENT_ARRAY) : nullptr;
		if (!pAttr)
		{
			Error("Attempted to read an attribute (\"%s\") of an inappropriate type!\n", name.c_str());
			return false;
		}
		const std::string attrName = name;
		return ReadList(
			[&](TokenType_t t, int)
			{
				if (t != TOKEN_STRING)
				{
					Error("Expecting element type, didn't find it!");
					return false;
				}
				// The owner may move to another handle while its entries are read; find the attribute anew.
				auto attribute = [&]() -> CDmAttribute*
				{
					CDmElement* pOwner = Current(index);
					return pOwner ? pOwner->FindAttribute(attrName.c_str()) : nullptr;
				};
				if (m_Token == g_pDataModel->GetAttributeNameForType(AT_ELEMENT))
				{
					if (NextToken() != TOKEN_STRING)
					{
						Error("Expecting element reference, didn't find it!");
						return false;
					}
					if (m_Token.empty())
					{
						if (CDmAttribute* p = attribute())
							m_Owner.m_ReadTable.DeferArrayEntry(p, -1);
						return true;
					}
					DmElementId_t id;
					if (!UniqueIdFromString(&id, m_Token.c_str()))
					{
						Error("Encountered invalid element ID data!");
						return false;
					}
					if (CDmAttribute* p = attribute())
						m_Owner.m_ReadTable.DeferArrayReference(p, id);
					return true;
				}
				std::string type = m_Token, linked;
				SplitLinkedType(type, linked);
				int childIndex = -1;
				if (!ReadElement(type, false, &childIndex))
					return false;
				if (CDmElement* pChild = Current(childIndex); pChild && !linked.empty())
					pChild->SetValue("_linked_type_", linked.c_str());
				if (CDmAttribute* p = attribute())
					m_Owner.m_ReadTable.DeferArrayEntry(p, childIndex);
				return true;
			});
	}

	// One top-level element; false on failure, *pbEnd at the end of the input.
	bool ReadTopLevel(bool bPrefixAllowed, int* pIndex, bool* pbPrefix, bool* pbEnd)
	{
		*pbEnd = false;
		*pbPrefix = false;
		*pIndex = -1;
		const TokenType_t t = NextToken();
		if (t == TOKEN_INVALID)
			return false;
		if (t == TOKEN_EOF)
		{
			*pbEnd = true;
			return true;
		}
		if (t != TOKEN_STRING)
		{
			Error("Expecting element type name, didn't find it!");
			return false;
		}
		std::string type = m_Token;
		if (type == "$prefix_element$")
		{
			if (!bPrefixAllowed)
			{
				Error("Cannot unserialize a prefix element here (type \"$prefix_element$\")");
				return false;
			}
			*pbPrefix = true;
		}
		std::string linked;
		SplitLinkedType(type, linked);
		const bool ok = ReadElement(type, *pbPrefix, pIndex);
		if (CDmElement* p = Current(*pIndex); p && !linked.empty())
			p->SetValue("_linked_type_", linked.c_str());
		return ok;
	}

private:
	CDmSerializerKeyValues2& m_Owner;
	const char* m_pText;
	int m_nLength;
	int m_nPos = 0;
	std::string m_Token;
};

bool CDmSerializerKeyValues2::Unserialize(CUtlBuffer& buf, const char*, int encodingVersion, const char* formatName,
	int formatVersion, DmFileHandle_t file, DmIdConflictMode_t idConflict, CDmElement** ppRoot, int flags)
{
	CDmElement* pLocalRoot = nullptr;
	if (!ppRoot)
		ppRoot = &pLocalRoot;
	*ppRoot = nullptr;
	m_nEncodingVersion = encodingVersion;
	m_nIdConflict = idConflict;
	m_hFile = file;
	const char* fileName = g_pDataModel->GetFileName(file);
	s_Context.m_FileName = fileName ? fileName : "";
	s_Context.m_nHighWater = 0;
	s_Context.m_nLine = 1;
	s_Context.m_nDepth = 0;
	m_nRootIndex = -1;
	m_ReadTable.Clear();

	const int remaining = buf.GetBytesRemaining();
	const char* text = remaining > 0 ? static_cast<const char*>(buf.PeekGet(remaining)) : "";
	CReader reader(*this, text ? text : "", text ? remaining : 0);

	bool ok = true;
	int prefixIndex = -1;
	bool bPrefixOnlyDone = false;
	for (bool bFirst = true;; bFirst = false)
	{
		int index;
		bool bPrefix, bEnd;
		if (!reader.ReadTopLevel(bFirst && encodingVersion >= 3, &index, &bPrefix, &bEnd))
		{
			ok = false;
			break;
		}
		if (bEnd)
			break;
		if (bPrefix)
		{
			prefixIndex = index;
			if (flags & DMX_READ_PREFIX_ONLY)
			{
				bPrefixOnlyDone = true;
				break;
			}
		}
		else if (m_nRootIndex < 0)
			m_nRootIndex = index;
	}
	buf.SeekGet(CUtlBuffer::SEEK_CURRENT, reader.Position());
	(void)bPrefixOnlyDone;

	m_ReadTable.ResolveReferences();
	if (flags & DMX_READ_PREFIX_ONLY)
		*ppRoot = m_ReadTable.GetElementAt(prefixIndex);
	else
	{
		*ppRoot = m_ReadTable.GetElementAt(m_nRootIndex);
		CDmElement* pPrefix = m_ReadTable.GetElementAt(prefixIndex);
		if (pPrefix && *ppRoot)
		{
			CDmAttribute* pAttr = (*ppRoot)->FindAttribute("$prefix_attribute$");
			if (!pAttr)
				pAttr = (*ppRoot)->CreateAttribute("$prefix_attribute$", AT_ELEMENT);
			if (pAttr && pAttr->GetType() == AT_ELEMENT)
				pAttr->SetValue<DmElementHandle_t>(pPrefix->GetHandle());
		}
	}
	for (int i = 0; i < m_ReadTable.Count(); ++i)
		if (CDmElement* pElement = m_ReadTable.GetElementAt(i))
		{
			pElement->MarkUnserialized();
			pElement->OnUnserialized();
		}
	m_hFile = DMFILEID_INVALID;
	g_pDmElementFramework->RemoveCleanElements();
	m_ReadTable.Clear();
	if (!ok)
		return false;
	if (flags & DMX_READ_AS_IS)
		return true;
	return g_pDmxFileIO->UpdateUnserializedElements(formatName, formatVersion, file, idConflict, ppRoot);
}
