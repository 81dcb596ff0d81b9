// The Place In Radius cell and its bound method.
#include <smartprops/smartproppulseplaceinspherecell.h>

#include "smartproppulsecellmembers.h"
#include "smartproppulsecellsupport.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/vector.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproppulseinstance.h>
#include <smartprops/smartproppulseplaceinradius.h>

#include <mutex>

// Stores and runs a graph cell that places its single outflow, m_Place, at several positions
// around the current element. The placement itself is done by RunSmartPropPlaceInRadius; the cell
// contributes the connection and its editor node ID. A graph call arrives at InvokeRun, which
// fills an argument struct by position and hands it to Run. The parameter table, the function
// record and the class record describe that call to the graph system, and the link function
// registers them.
SMARTPROP_BEGIN_CLASS(CSmartPropPulse_PlaceInSphere)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

using namespace smartpropcells;
using namespace smartproppulse;

// The connection is written as a nested table, pushed as the current value while its fields are
// saved. The pop sits outside the depth check so that it matches the push even when the check
// fails.
void CSmartPropPulse_PlaceInSphere::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	if (KeyValues3* member = context->CreateMember("m_Place"))
	{
		member->SetToEmptyTable();
		context->PushValue(member);
		if (context->CheckDepth())
			SaveOutflowConnection(m_Place, context);
		context->PopValue();
	}
}

// Members missing from the stored data are looked up in the class defaults. The const_cast is
// there because the transfer interface takes a non-const pointer.
void CSmartPropPulse_PlaceInSphere::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults(const_cast<KeyValues3*>(GetPulseCellClassDefaults(GetSchemaBinding())), nullptr);
	LoadBaseMembers(context, &defaults);
	// Clears any earlier connection first, so a member that is absent, not a table or nested too
	// deep leaves the cell with an empty one instead of a stale one.
	m_Place = CPulse_OutflowConnection();
	bool pushed = false;
	const KeyValues3* member = context->BeginMember("m_Place", &defaults, &pushed);
	if (member && member->IsTable())
	{
		context->PushValue(const_cast<KeyValues3*>(member));
		if (context->CheckDepth())
			LoadOutflowConnection(m_Place, context);
		context->PopValue();
	}
	// Must run whether or not the member was found, with the flag BeginMember set, so that the
	// context returns to its state from before the call.
	context->EndMember(pushed);
}

// Passes the cell's own editor node ID, so all copies run under the same scope ID and differ by
// their instance index.
int32 CSmartPropPulse_PlaceInSphere::Run(IPulseHost_Cursor& cursor, const SmartPropPlaceInRadiusArgs_t& args) const
{
	return RunSmartPropPlaceInRadius(cursor, m_nEditorNodeID.m_Value, m_Place, args);
}

namespace
{
const PulseBindingMetadata_t kPlacementModeMeta[] = {
    {"MPropertyDescription", "Specifies how the positions are computed based on the radius."}};
const PulseBindingMetadata_t kDistributionModeMeta[] = {
    {"MPropertyDescription", "Specifies the method to be used to distribute."}};
const PulseBindingMetadata_t kRandomnessMeta[] = {
    {"MPropertySuppressExpr", "m_DistributionMode == RANDOM"},
    {"MPropertyDescription", "0 to 1 value indicating the amout of random offset that should be applied to the "
                             "reguluarly spaced positions"}};
const PulseBindingMetadata_t kPlaneUpMeta[] = {
    {"MPropertySuppressExpr", "m_PlacementMode == SPHERE"},
    {"MPropertyDescription", "Vector up direction of the plane of the circle. This in the local space of the current "
                             "element."}};
const PulseBindingMetadata_t kCountMinMeta[] = {
    {"MPropertyDescription", "Minimum number of instances of this object and its children to be placed."}};
const PulseBindingMetadata_t kCountMaxMeta[] = {
    {"MPropertyDescription", "Maximum number of instances of this object and its children to be placed."}};
const PulseBindingMetadata_t kInnerMeta[] = {
    {"MPropertyDescription", "Inner radius from the placement position where the model can appear."}};
const PulseBindingMetadata_t kOuterMeta[] = {
    {"MPropertyDescription", "Outer radius from the placement position where the model can appear."}};
const PulseBindingMetadata_t kAlignMeta[] = {
    {"MPropertyDescription",
     "Align the initial orientation of each placed object based on it position on the sphere or circle."}};
const PulseBindingMetadata_t kAlignDirectionMeta[] = {
    {"MPropertyReadonlyExpr", "m_bAlignOrientation == false"},
    {"MPropertyDescription", "Vector in the local space of the child element to be aligned with sphere or circle"}};

// InvokeRun reads arguments purely by index, so the order of these ten entries is the contract:
// inserting one in the middle shifts every later read. With the defaults alone, a sphere, random
// distribution, a count of 1 to 1 and both radii 0, the cell places one copy at the element's own
// position.
const PulseBindingParam_t* RunParams()
{
	static const PulseBindingParam_t s_Params[] = {
	    ParamWithDefault("nPlacementMode", PVAL_SCHEMA_ENUM, "SmartPropRadiusPlacementMode_t",
	                     EnumValue(SMARTPROP_RADIUS_SPHERE), kPlacementModeMeta, 1),
	    ParamWithDefault("nDistributionMode", PVAL_SCHEMA_ENUM, "SmartPropDistributionMode_t",
	                     EnumValue(SMARTPROP_DISTRIBUTION_RANDOM), kDistributionModeMeta, 1),
	    ParamWithDefault("flRandomness", PVAL_FLOAT, nullptr, 0.0f, kRandomnessMeta, 2),
	    ParamWithDefault("vPlaneUpDirection", PVAL_VEC3, nullptr, Vector{0.0f, 0.0f, 1.0f}, kPlaneUpMeta, 2),
	    ParamWithDefault("nCountMin", PVAL_INT, nullptr, int32(1), kCountMinMeta, 1),
	    ParamWithDefault("nCountMax", PVAL_INT, nullptr, int32(1), kCountMaxMeta, 1),
	    ParamWithDefault("flPositionRadiusInner", PVAL_FLOAT, nullptr, 0.0f, kInnerMeta, 1),
	    ParamWithDefault("flPositionRadiusOuter", PVAL_FLOAT, nullptr, 0.0f, kOuterMeta, 1),
	    ParamWithDefault("bAlignOrientation", PVAL_BOOL, nullptr, false, kAlignMeta, 1),
	    ParamWithDefault("vAlignDirection", PVAL_VEC3, nullptr, Vector{0.0f, 0.0f, 1.0f}, kAlignDirectionMeta, 2),
	};
	return s_Params;
}

// A wrong cell type, no smart prop instance or a null cursor gives -2 and places nothing. On
// success the result is 0, and the count that Run returns is dropped.
int32 InvokeRun(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
                CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_PlaceInSphere*>(base);
	if (!cell || !GetSmartPropInstanceForCall(instance, "CSmartPropPulse_PlaceInSphere::Run") || !cursor)
		return -2;
	// Each read passes the struct's initial value as its fallback. Those initial values are
	// separate from the defaults declared in RunParams, so a change to one has to be made in the
	// other.
	SmartPropPlaceInRadiusArgs_t args;
	args.m_nPlacementMode = ReadEnumArg(in, 0, args.m_nPlacementMode);
	args.m_nDistributionMode = ReadEnumArg(in, 1, args.m_nDistributionMode);
	args.m_flRandomness = ReadArg(in, 2, args.m_flRandomness);
	args.m_vPlaneUpDirection = ReadArg(in, 3, args.m_vPlaneUpDirection);
	args.m_nCountMin = ReadArg(in, 4, args.m_nCountMin);
	args.m_nCountMax = ReadArg(in, 5, args.m_nCountMax);
	args.m_flPositionRadiusInner = ReadArg(in, 6, args.m_flPositionRadiusInner);
	args.m_flPositionRadiusOuter = ReadArg(in, 7, args.m_flPositionRadiusOuter);
	args.m_bAlignOrientation = ReadArg(in, 8, args.m_bAlignOrientation);
	args.m_vAlignDirection = ReadArg(in, 9, args.m_vAlignDirection);
	cell->Run(*cursor, args);
	return 0;
}

// The 10 has to equal the number of entries in RunParams.
const PulseBindingFunction_t kRun[] = {{"CSmartPropPulse_PlaceInSphere::Run",
                                        "Run",
                                        "",
                                        10,
                                        &RunParams,
                                        0,
                                        nullptr,
                                        0,
                                        nullptr,
                                        0,
                                        0,
                                        {0, 0},
                                        kInvokeContextMask,
                                        0,
                                        &InvokeRun}};
// The class name ties this record to the cell, and the 1 before kRun is the number of functions in
// that array.
PulseBindingClass_t g_Record = {
    nullptr, "SmartPropEval", 0, 1, kRun, {nullptr, nullptr}, "CSmartPropPulse_PlaceInSphere", 1, 0};
} // namespace

// Safe to repeat, since call_once lets the registration run a single time. The schema binding of
// the cell is set up before its class record is registered.
void LinkSmartPropPlaceInSphereCell()
{
	static std::once_flag s_Once;
	std::call_once(s_Once,
	               []
	               {
		               // The enums the Run arguments name, so their values read and write by enumerator name.
		               Schema_EnumBinding(static_cast<SmartPropRadiusPlacementMode_t*>(nullptr));
		               Schema_EnumBinding(static_cast<SmartPropDistributionMode_t*>(nullptr));
		               CSmartPropPulse_PlaceInSphere::Schema_StaticBinding();
		               RegisterPulseBindingClass(&g_Record);
	               });
}
