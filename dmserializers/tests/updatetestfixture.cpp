#include "updatetestfixture.h"

#include <datamodel/dmarrayattributeop.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

void DmxUpdateTest::SetUp()
{
	DmxTest::SetUp();
	// Untyped: every element is a plain element that keeps the type name of its file (the built-in default
	// factory), so that the steps can recognise and change types.
	g_pDataModel->SetDefaultElementFactory(nullptr, true);
	g_pDataModel->SetOnlyCreateUntypedElements(true, true);
}

bool DmxUpdateTest::ReadAndUpdate(const std::string& text, CDmElement** ppRoot)
{
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	const bool ok = g_pDmxFileIO->Unserialize(buf, nullptr, nullptr, nullptr, nullptr, CR_DELETE_NEW, &hRoot, 0);
	*ppRoot = g_pDataModel->GetElement(hRoot);
	return ok;
}

namespace
{
// Float components shortened to six significant digits, so expected texts read 0.35 rather than 0.349999994.
bool HasFloatComponents(int typeId)
{
	switch (IsArrayType(typeId) ? ArrayTypeToValueType(typeId) : typeId)
	{
	case AT_FLOAT:
	case AT_VECTOR2:
	case AT_VECTOR3:
	case AT_VECTOR4:
	case AT_QANGLE:
	case AT_QUATERNION:
	case AT_VMATRIX: return true;
	default: return false;
	}
}

std::string ShortFloats(const std::string& text)
{
	std::istringstream in(text);
	std::string token, out;
	while (in >> token)
	{
		char buf[32];
		std::snprintf(buf, sizeof(buf), "%.6g", std::strtod(token.c_str(), nullptr));
		out += (out.empty() ? "" : " ") + std::string(buf);
	}
	return out;
}

class CDumper
{
public:
	std::string Run(const CDmElement* pRoot)
	{
		Element(pRoot, 0);
		return m_Out.str();
	}

private:
	void Indent(int depth)
	{
		for (int i = 0; i < depth; ++i)
			m_Out << "  ";
	}

	// Prints "#n Type "name"" and, the first time, the element's attributes below it.
	void Element(const CDmElement* pElement, int depth)
	{
		if (!pElement)
		{
			m_Out << "none\n";
			return;
		}
		auto found = m_Numbers.find(pElement->GetHandle());
		if (found != m_Numbers.end())
		{
			m_Out << "#" << found->second << "\n";
			return;
		}
		const int number = static_cast<int>(m_Numbers.size());
		m_Numbers[pElement->GetHandle()] = number;
		m_Out << "#" << number << " " << pElement->GetTypeString() << " \"" << pElement->GetName() << "\"\n";
		std::vector<const CDmAttribute*> attrs;
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
			if (!pElement->IsNameAttribute(pAttr))
				attrs.push_back(pAttr);
		for (auto it = attrs.rbegin(); it != attrs.rend(); ++it)
			Attribute(*it, depth + 1);
	}

	void Attribute(const CDmAttribute* pAttr, int depth)
	{
		Indent(depth);
		m_Out << pAttr->GetName() << " " << pAttr->GetTypeString() << " ";
		if (pAttr->GetType() == AT_ELEMENT)
		{
			Element(g_pDataModel->GetElement(pAttr->GetValue<DmElementHandle_t>()), depth);
			return;
		}
		if (pAttr->GetType() == AT_ELEMENT_ARRAY)
		{
			const CUtlVector<DmElementHandle_t> entries = pAttr->ArrayStorage<DmElementHandle_t>();
			m_Out << "\n";
			for (int i = 0; i < entries.Count(); ++i)
			{
				Indent(depth + 1);
				m_Out << "[" << i << "] ";
				Element(g_pDataModel->GetElement(entries[i]), depth + 1);
			}
			return;
		}
		if (pAttr->IsArray())
		{
			m_Out << "[";
			for (int i = 0; i < pAttr->GetArrayCount(); ++i)
			{
				CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
				pAttr->SerializeElement(i, text);
				std::string value(static_cast<const char*>(text.Base()), text.TellPut());
				m_Out << (i ? ", " : "") << (HasFloatComponents(pAttr->GetType()) ? ShortFloats(value) : value);
			}
			m_Out << "]\n";
			return;
		}
		char value[512];
		pAttr->GetValueAsString(value, sizeof(value));
		m_Out << (HasFloatComponents(pAttr->GetType()) ? ShortFloats(value) : std::string(value)) << "\n";
	}

	std::ostringstream m_Out;
	std::map<DmElementHandle_t, int> m_Numbers;
};
} // namespace

std::string DmxUpdateTest::Dump(const CDmElement* pRoot)
{
	return CDumper().Run(pRoot);
}

std::string DmxUpdateTest::Updated(const std::string& text)
{
	CDmElement* pRoot = nullptr;
	if (!ReadAndUpdate(text, &pRoot))
		return "FAILED\n";
	return Trimmed(Dump(pRoot));
}

std::string DmxUpdateTest::Trimmed(const std::string& text)
{
	std::istringstream in(text);
	std::string line, out;
	while (std::getline(in, line))
	{
		const size_t first = line.find_first_not_of(" \t");
		if (first == std::string::npos)
			continue;
		const size_t last = line.find_last_not_of(" \t\r");
		out += line.substr(first, last - first + 1);
		out += "\n";
	}
	return out;
}

std::string DmxUpdateTest::Stepped(DmElementStepFn_t step, const std::string& body)
{
	CDmElement* pRoot = nullptr;
	if (!ReadAndUpdate("<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n" + body, &pRoot) || !pRoot)
		return "UNREADABLE";
	const bool ok = ApplyStepToElementTree(step, &pRoot, true);
	return Trimmed((ok ? "" : "FAILED\n") + Dump(pRoot));
}
