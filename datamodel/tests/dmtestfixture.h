// The data-model tests' includes: the shared fixture (a fresh model per test) and the model's headers.
#pragma once

#include <dmxtestsupport/datamodeltest.h>
#include <logtestsupport/logcapture.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testsupport::CLogCapture;

// An element class whose type symbol the test sets at run time, for factories registered under names the test makes;
// N tells the classes apart.
template <int N>
class CRuntimeTypedElement : public CDmElement
{
public:
	using CDmElement::CDmElement;
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_Type; }
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_Type = symbol; }

private:
	static inline CUtlSymbolLarge s_Type;
};

// The owners' names of the attributes in the element's reference list, in list order ("<gone>" for an attribute
// without owner).
inline std::vector<std::string> ReferringNames(DmElementHandle_t h)
{
	std::vector<std::string> names;
	for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(h); pRef;
		 pRef = g_pDataModel->NextAttributeReference(pRef))
	{
		const CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
		names.push_back(pAttr && pAttr->GetOwner() ? pAttr->GetOwner()->GetName() : "<gone>");
	}
	return names;
}
