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
