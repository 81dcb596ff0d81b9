// The invoke functions of the smart-prop cells on a real cursor: the arguments are read by slot in the order of the
// binding's parameters (schema enums in their 64-bit slots).
#include <gtest/gtest.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulsefitonlinecell.h>
#include <smartprops/smartproppulseinstance.h>
#include <smartprops/smartproppulseplaceinspherecell.h>

#include <cstring>
#include <memory>

namespace
{
// An argument list made from a binding's parameters, each slot holding its own value.
struct Args_t
{
	explicit Args_t(const PulseBindingFunction_t* f)
	{
		m_Descriptors.m_nCount = f->m_nParamCount;
		m_Descriptors.m_pParams = f->m_pfnGetParams();
		m_List.Init(&m_Descriptors);
		for (int32 i = 0; i < f->m_nParamCount; ++i)
		{
			m_List.EnsureOwnValue(i);
			if (m_Descriptors.m_pParams[i].m_DefaultValue.IsValid())
				m_List.SetSlotFromVariant(m_Descriptors.m_pParams[i].m_pszName, i,
				                          m_Descriptors.m_pParams[i].m_DefaultValue);
		}
	}
	template <class T> void Set(int32 slot, const T& value)
	{
		std::memcpy(m_List.GetSlotValue(slot), static_cast<const void*>(&value), sizeof(T));
	}
	PulseArgumentDescriptors_t m_Descriptors;
	CPulseArgumentList m_List;
};

struct Evaluation_t
{
	Evaluation_t() : m_Context(nullptr, nullptr, &m_Parts), m_Instance(&m_Context, &m_Parts)
	{
		m_Context.PushElementId(1);
		m_pCursor = std::make_unique<CPulseExecCursor>(&m_Instance);
	}
	CSmartPropPartSet m_Parts;
	CSmartPropEvaluationContext m_Context;
	CPulseGraphInstance_SmartPropEval m_Instance;
	std::unique_ptr<CPulseExecCursor> m_pCursor;
};
} // namespace

TEST(SmartPropCellInvokes, FitOnLineReadsItsEndPointsInTheirSpace)
{
	LinkSmartPropFitOnLineCells();
	const PulseBindingFunction_t* f = FindPulseBindingFunction("CSmartPropPulse_FitOnLine::Pick");
	ASSERT_NE(f, nullptr);
	const struct
	{
		int64 m_nSpace;
		float m_flLength;
	} cases[] = {{SMARTPROP_SPACE_ELEMENT, 30.0f}, {SMARTPROP_SPACE_WORLD, 15.0f}};
	for (const auto& c : cases)
	{
		Evaluation_t e;
		e.m_Context.SetTransform(CTransform(Vector{10.0f, 0.0f, 0.0f}, 2.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
		Args_t args(f);
		args.Set(0, Vector{10.0f, 0.0f, 0.0f});
		args.Set(1, Vector{10.0f, 0.0f, 30.0f});
		args.Set(2, c.m_nSpace);
		CSmartPropPulse_FitOnLine cell;
		EXPECT_EQ(f->m_pfnInvoke(&e.m_Instance, e.m_pCursor.get(), &cell, nullptr, &args.m_List, 0u, nullptr), 0);
		// In element space the line is as long as given; from world space the element's scale of 2 halves it.
		EXPECT_FLOAT_EQ(e.m_Context.GetLayoutValues().m_flLineLength, c.m_flLength) << c.m_nSpace;
	}
}

TEST(SmartPropCellInvokes, PlaceInSphereReadsItsCounts)
{
	LinkSmartPropPlaceInSphereCell();
	const PulseBindingFunction_t* f = FindPulseBindingFunction("CSmartPropPulse_PlaceInSphere::Run");
	ASSERT_NE(f, nullptr);
	for (int32 count : {0, 2})
	{
		Evaluation_t e;
		Args_t args(f);
		args.Set(4, count);
		args.Set(5, count);
		CSmartPropPulse_PlaceInSphere cell; // its outflow is not connected: the instances start nothing
		EXPECT_EQ(f->m_pfnInvoke(&e.m_Instance, e.m_pCursor.get(), &cell, nullptr, &args.m_List, 0u, nullptr), 0);
		// After placing the calling cursor ends; with nothing placed it goes on.
		EXPECT_EQ(e.m_pCursor->IsCompleted(), count > 0) << count;
	}
}
