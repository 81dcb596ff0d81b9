/*
 * Turns the graph reachable from a root element into text, so two graphs can be compared as
 * strings whatever their handles or attribute order. Elements are numbered as they are first met,
 * breadth first, and each prints its type and name, then its attributes sorted by name. References
 * print as those numbers, so shared elements and cycles end without recursion.
 */
#include "graphdump.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelement.h>

#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace
{
// Number tokens rewritten with six significant digits, so a value computed in single precision compares with the
// decimal written by hand.
std::string NormaliseNumbers(const std::string& text)
{
	std::istringstream in(text);
	std::string token, out;
	while (in >> token)
	{
		char* end = nullptr;
		const double value = std::strtod(token.c_str(), &end);
		// Only a token that is a number to its last character is rewritten; "12abc" stays as it
		// is.
		if (end && *end == 0 && end != token.c_str())
		{
			char buf[64];
			// 0.300000012 and 0.3 both become "0.3"; the zero test turns -0 into 0.
			std::snprintf(buf, sizeof(buf), "%.6g", value == 0.0 ? 0.0 : value);
			token = buf;
		}
		out += (out.empty() ? "" : " ") + token;
	}
	return out;
}
} // namespace

std::string DumpElementGraph(const CDmElement* pRoot)
{
	if (!pRoot)
		return "(no root)\n";
	std::map<DmElementHandle_t, int> numbers;
	std::vector<const CDmElement*> order;
	auto number = [&](DmElementHandle_t h) -> std::string
	{
		const CDmElement* pElement = g_pDataModel->GetElement(h);
		if (!pElement)
			return "null";
		// The size is taken before the insertion, so a new element's number equals its index in
		// order; a handle met again keeps its first number.
		auto [it, inserted] = numbers.emplace(h, static_cast<int>(numbers.size()));
		if (inserted)
			order.push_back(pElement);
		return "#" + std::to_string(it->second);
	};
	number(pRoot->GetHandle());
	std::string out;
	// number() appends to order during this loop, so it goes by index: growth would invalidate
	// iterators.
	for (size_t i = 0; i < order.size(); ++i)
	{
		const CDmElement* pElement = order[i];
		out += "#" + std::to_string(i) + " " + pElement->GetTypeString() + " '" + pElement->GetName() + "'\n";
		std::vector<const CDmAttribute*> attributes;
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
			if (!pElement->IsNameAttribute(pAttr))
				attributes.push_back(pAttr);
		std::sort(attributes.begin(), attributes.end(),
			[](const CDmAttribute* a, const CDmAttribute* b) { return std::string(a->GetName()) < b->GetName(); });
		for (const CDmAttribute* pAttr : attributes)
		{
			std::string value;
			if (pAttr->GetType() == AT_ELEMENT)
				value = number(pAttr->GetValue<DmElementHandle_t>());
			else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
			{
				for (const DmElementHandle_t h : pAttr->ArrayStorage<DmElementHandle_t>())
					value += (value.empty() ? "" : " ") + number(h);
				value = "[" + value + "]";
			}
			else if (pAttr->GetType() == AT_STRING)
				value = "\"" + std::string(pAttr->GetStringValue()) + "\"";
			else
			{
				CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
				pAttr->Serialize(text);
				value = NormaliseNumbers(std::string(static_cast<const char*>(text.Base()), text.TellPut()));
				if (pAttr->IsArray())
					value = "[" + value + "]";
			}
			out += std::string("  ") + pAttr->GetName() + " " + pAttr->GetTypeString() + " " + value + "\n";
		}
	}
	return out;
}
