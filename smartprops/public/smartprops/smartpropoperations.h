// Operations: the modifiers that change the evaluation state before their element runs (transforms, traces,
// saved states and variables, computed values, editor handles, tints and materials, random variation). Each is
// stored by class name, loads missing members from its class defaults and may describe itself as Pulse cells.
#pragma once

#include <mathlib/colorgradient.h>
#include <mathlib/transform.h>
#include <smartprops/smartpropenumattributes.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartpropoperationrecords.h>

// Declares the modifiers that act on the evaluation context through Apply, whose result tells the
// caller whether the owning element goes on. Each concrete operation pairs its members with a
// VisitMembers list that names them for a visitor, so the stored form and the data have to be kept
// in step by hand. The order of operations matters because they share the context: a state or
// variable has to be saved before a later operation can read it. Operations without a
// ConvertSelfToPulse_Modifier override inherit the base version, which only reports that there is
// no Pulse form.
class CSmartPropEvaluationContext;
struct SmartPropTraceRequest_t;

// The four stored-form slots every concrete operation has; the member list is VisitMembers.
#define SMARTPROP_OPERATION_DECL(ClassName)                                                                          \
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(ClassName);                                                                     \
	ClassName();                                                                                                     \
	~ClassName() override;                                                                                           \
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }                  \
	void Save(CKV3TransferSaveContext* context) const override;                                                      \
	void Load(CKV3TransferLoadContext* context) override;                                                            \
	const char* GetClassNameText() const override { return #ClassName; }

// Still abstract, since Apply stays pure. The class repeats GetSchemaBinding although the text
// equals the base's: Schema_StaticBinding is looked up in the class where the body is written, so
// without the override an object would report the binding of CSmartPropModifier.
class CSmartPropOperation : public CSmartPropModifier
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropOperation);
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	const char* GetClassNameText() const override { return "CSmartPropOperation"; }
};

// Adds no behaviour or data, only a step in the schema hierarchy by which operations on the
// transform can be told from the others with IsDerivedFrom. The traces and the handle creators
// belong to this branch too.
class CSmartPropTransformOperation : public CSmartPropOperation
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropTransformOperation);
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	const char* GetClassNameText() const override { return "CSmartPropTransformOperation"; }
};

// ---- transform ----

class CSmartPropOperation_Translate : public CSmartPropTransformOperation
{
public:
	// The macro turns its argument into the class name text with #ClassName, and operations are
	// stored by that name. Renaming a class therefore changes its stored name, and files written
	// under the old one no longer match. No semicolon follows because the expansion ends in a
	// function body.
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_Translate)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	// A member template cannot be virtual, so this is reached only from code that knows the
	// concrete class, not through a CSmartPropModifier pointer. It is also not const while Save
	// is, so Save needs a non-const reference to the object to use it. A member left out of the
	// list stays unseen by visitors. The inherited m_bEnabled is absent here because LoadEnabled
	// reads it.
	template <class V> void VisitMembers(V& v) { v("m_vPosition", m_vPosition); v("m_CoordinateSpace", m_CoordinateSpace); }

	CSmartPropAttributeVector m_vPosition;
	// A member missing from a file takes its class default, so changing this initializer changes
	// how such files evaluate.
	CSmartPropAttributeCoordinateSpace m_CoordinateSpace{SMARTPROP_SPACE_ELEMENT};
};

class CSmartPropOperation_Rotate : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_Rotate)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	// There is no coordinate space member here, unlike in Translate, so the space of the rotation
	// is not a stored choice.
	template <class V> void VisitMembers(V& v) { v("m_vRotation", m_vRotation); }

	CSmartPropAttributeAngles m_vRotation;
};

class CSmartPropOperation_Scale : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_Scale)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v) { v("m_flScale", m_flScale); }

	// One number for the whole scale, so the axes cannot be scaled apart. The default of 1 is the
	// neutral factor.
	CSmartPropAttributeFloat m_flScale{1.0f};
};

class CSmartPropOperation_SetPosition : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SetPosition)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v) { v("m_vPosition", m_vPosition); v("m_CoordinateSpace", m_CoordinateSpace); }

	CSmartPropAttributeVector m_vPosition;
	// The members match those of CSmartPropOperation_Translate but the default space differs:
	// world here, element there. Data moved from one operation to the other without an explicit
	// space would change its meaning.
	CSmartPropAttributeCoordinateSpace m_CoordinateSpace{SMARTPROP_SPACE_WORLD};
};

class CSmartPropOperation_SetOrientation : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SetOrientation)
	int Apply(CSmartPropEvaluationContext& context) override;
	// Each direction is followed by its own space, so forward can be given in element space while
	// up stays in world space.
	template <class V> void VisitMembers(V& v)
	{
		v("m_vForwardVector", m_vForwardVector);
		v("m_ForwardDirectionSpace", m_ForwardDirectionSpace);
		v("m_vUpVector", m_vUpVector);
		v("m_UpDirectionSpace", m_UpDirectionSpace);
		v("m_bPrioritizeUp", m_bPrioritizeUp);
	}

	CSmartPropAttributeVector m_vForwardVector{Vector{1.0f, 0.0f, 0.0f}};
	CSmartPropAttributeCoordinateSpace m_ForwardDirectionSpace{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeVector m_vUpVector{Vector{0.0f, 0.0f, 1.0f}};
	CSmartPropAttributeCoordinateSpace m_UpDirectionSpace{SMARTPROP_SPACE_WORLD};
	// Two directions that are not perpendicular cannot both be axes of one rotation, so one has to
	// give way, and this flag picks which. With the defaults (1, 0, 0) and (0, 0, 1) in the same
	// space they are perpendicular, since their dot product is 0, and the flag makes no
	// difference.
	CSmartPropAttributeBool m_bPrioritizeUp{false};
};

class CSmartPropOperation_ResetRotation : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_ResetRotation)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_bIgnoreObjectRotation", m_bIgnoreObjectRotation);
		v("m_bResetPitch", m_bResetPitch);
		v("m_bResetYaw", m_bResetYaw);
		v("m_bResetRoll", m_bResetRoll);
	}

	CSmartPropAttributeBool m_bIgnoreObjectRotation{false};
	// The three angles are chosen separately and all start on, so a file that stores none of them
	// asks for a full reset. To keep only the yaw, m_bResetYaw alone has to be stored as false.
	CSmartPropAttributeBool m_bResetPitch{true};
	CSmartPropAttributeBool m_bResetYaw{true};
	CSmartPropAttributeBool m_bResetRoll{true};
};

class CSmartPropOperation_ResetScale : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_ResetScale)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v) { v("m_bIgnoreObjectScale", m_bIgnoreObjectScale); }

	// Off by default, like m_bIgnoreObjectRotation in ResetRotation; the two flags play the same
	// part for scale and for rotation.
	CSmartPropAttributeBool m_bIgnoreObjectScale{false};
};

class CSmartPropOperation_RotateTowards : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_RotateTowards)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		// The visiting order is positions, weight, then spaces. A visitor that writes as it goes
		// produces the keys in this order, whatever the order of the declarations.
		v("m_vOriginPos", m_vOriginPos);
		v("m_vTargetPos", m_vTargetPos);
		v("m_vUpPos", m_vUpPos);
		v("m_flWeight", m_flWeight);
		v("m_OriginSpace", m_OriginSpace);
		v("m_TargetSpace", m_TargetSpace);
		v("m_UpSpace", m_UpSpace);
	}

	// Origin, target and up are points, not directions: a direction comes only from the difference
	// of two of them. As each has its own space, they have to be brought into a common one before
	// they are subtracted. For example, origin (2, 0, 0) and target (5, 0, 0) in the same space
	// give the direction (3, 0, 0).
	CSmartPropAttributeVector m_vOriginPos;
	CSmartPropAttributeVector m_vTargetPos{Vector{1.0f, 0.0f, 0.0f}};
	CSmartPropAttributeVector m_vUpPos{Vector{0.0f, 0.0f, 1.0f}};
	CSmartPropAttributeFloat m_flWeight{1.0f};
	CSmartPropAttributeCoordinateSpace m_OriginSpace{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeCoordinateSpace m_TargetSpace{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeCoordinateSpace m_UpSpace{SMARTPROP_SPACE_WORLD};
};

class CSmartPropOperation_RigidDeformation : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_RigidDeformation)
	int Apply(CSmartPropEvaluationContext& context) override;
	// The list is empty because the operation has no members of its own, yet the function has to
	// exist for code that calls VisitMembers on each concrete operation. The parameter is unnamed
	// since nothing uses it.
	template <class V> void VisitMembers(V&) {}
};

// The turn from the identity toward q by weight w: a polynomial approximation of spherical interpolation
// (w = 0 gives the identity, 1 gives q; w is not clamped).
Quaternion SmartPropApproximateSlerpFromIdentity(const Quaternion& q, float w);

// ---- traces ----

class CSmartPropOperation_Trace : public CSmartPropTransformOperation
{
public:
	// Written out instead of using SMARTPROP_OPERATION_DECL because this class is an abstract
	// middle step: it declares no Save, Load or Apply. The concrete traces bring those and work
	// out a start, a direction and a length, which PerformTrace takes.
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropOperation_Trace);
	CSmartPropOperation_Trace();
	~CSmartPropOperation_Trace() override;
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	const char* GetClassNameText() const override { return "CSmartPropOperation_Trace"; }

	// Start in world space, a direction of any length; 1 when the element is to be dropped.
	int PerformTrace(CSmartPropEvaluationContext& context, const Vector& start, const Vector& direction, float length) const;
	// The origin member in world space.
	Vector EvaluateOrigin(CSmartPropEvaluationContext& context) const;
	// Named differently from VisitMembers on purpose of use: a derived VisitMembers would hide a
	// base function of the same name, while this one can be called from it without qualification.
	// A new shared trace member has to be added here once to reach the three concrete traces.
	template <class V> void VisitTraceMembers(V& v)
	{
		v("m_Origin", m_Origin);
		v("m_OriginSpace", m_OriginSpace);
		v("m_flOriginOffset", m_flOriginOffset);
		v("m_flSurfaceUpInfluence", m_flSurfaceUpInfluence);
		v("m_nNoHitResult", m_nNoHitResult);
		v("m_bIgnoreToolMaterials", m_bIgnoreToolMaterials);
		v("m_bIgnoreSky", m_bIgnoreSky);
		v("m_bIgnoreNoDraw", m_bIgnoreNoDraw);
		v("m_bIgnoreTranslucent", m_bIgnoreTranslucent);
		v("m_bIgnoreModels", m_bIgnoreModels);
		v("m_bIgnoreEntities", m_bIgnoreEntities);
		v("m_bIgnoreCables", m_bIgnoreCables);
	}

	CSmartPropAttributeVector m_Origin;
	CSmartPropAttributeCoordinateSpace m_OriginSpace{SMARTPROP_SPACE_ELEMENT};
	CSmartPropAttributeFloat m_flOriginOffset{0.0f};
	// At the default of 0, ApplySurfaceHitToTransform moves only the position, so a trace places
	// the element on the surface but leaves its orientation as it was.
	CSmartPropAttributeFloat m_flSurfaceUpInfluence{0.0f};
	// Decides what a miss means. Dropping the element is reported by PerformTrace as 1, the same
	// value with which Apply ends the evaluation of the owning element, so a concrete trace can
	// hand the result on.
	CSmartPropAttributeTraceNoHit m_nNoHitResult{TRACE_NOHIT_NOTHING};
	// The defaults differ from flag to flag: tool materials, sky, no-draw surfaces and entities
	// are ignored, while translucent surfaces, models and cables can be hit. A file that stores
	// none of these flags depends on exactly this mix.
	CSmartPropAttributeBool m_bIgnoreToolMaterials{true};
	CSmartPropAttributeBool m_bIgnoreSky{true};
	CSmartPropAttributeBool m_bIgnoreNoDraw{true};
	CSmartPropAttributeBool m_bIgnoreTranslucent{false};
	CSmartPropAttributeBool m_bIgnoreModels{false};
	CSmartPropAttributeBool m_bIgnoreEntities{true};
	CSmartPropAttributeBool m_bIgnoreCables{false};
};

class CSmartPropOperation_TraceInDirection : public CSmartPropOperation_Trace
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_TraceInDirection)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		// The shared members are visited first, so they come before the direction and length in
		// whatever the visitor builds. Leaving out this call would drop the origin, the no-hit
		// choice and the ignore flags from the stored form.
		VisitTraceMembers(v);
		v("m_vTraceDirection", m_vTraceDirection);
		v("m_DirectionSpace", m_DirectionSpace);
		v("m_flTraceLength", m_flTraceLength);
	}

	// The default points straight down in world space. PerformTrace accepts a direction of any
	// length, so the vector need not be normalized: (0, 0, -5) gives the same ray as (0, 0, -1),
	// and the reach is a separate member.
	CSmartPropAttributeVector m_vTraceDirection{Vector{0.0f, 0.0f, -1.0f}};
	CSmartPropAttributeCoordinateSpace m_DirectionSpace{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeFloat m_flTraceLength{1000.0f};
};

class CSmartPropOperation_TraceToPoint : public CSmartPropOperation_Trace
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_TraceToPoint)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		VisitTraceMembers(v);
		// The target point has a space of its own, apart from m_OriginSpace, whose default is
		// element space while this one defaults to world space. The direction between the two
		// points is meaningful only after both are in world space, which is where EvaluateOrigin
		// already puts the origin.
		v("m_TargetPoint", m_TargetPoint);
		v("m_TargetPointSpace", m_TargetPointSpace);
		v("m_bTraceAway", m_bTraceAway);
		v("m_flTraceLength", m_flTraceLength);
	}

	CSmartPropAttributeVector m_TargetPoint;
	CSmartPropAttributeCoordinateSpace m_TargetPointSpace{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeBool m_bTraceAway{false};
	// The length is stored beside the target and not implied by it, so moving the target point
	// does not change this value.
	CSmartPropAttributeFloat m_flTraceLength{1000.0f};
};

class CSmartPropOperation_TraceToLine : public CSmartPropOperation_Trace
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_TraceToLine)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		VisitTraceMembers(v);
		// The end points may be given in different spaces, for example A in element space and B in
		// world space, so each needs its own conversion before the two can form one line.
		v("m_EndPointA", m_EndPointA);
		v("m_EndPointSpaceA", m_EndPointSpaceA);
		v("m_EndPointB", m_EndPointB);
		v("m_EndPointSpaceB", m_EndPointSpaceB);
		v("m_bTraceAway", m_bTraceAway);
		v("m_flTraceLength", m_flTraceLength);
	}

	// PerformTrace takes a single direction, so the two end points have to be reduced to one
	// before it can be called.
	CSmartPropAttributeVector m_EndPointA;
	CSmartPropAttributeCoordinateSpace m_EndPointSpaceA{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeVector m_EndPointB;
	CSmartPropAttributeCoordinateSpace m_EndPointSpaceB{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeBool m_bTraceAway{false};
	CSmartPropAttributeFloat m_flTraceLength{1000.0f};
};

// Moves the transform to a hit point and turns its up axis toward the normal by the influence (0 or NaN: only
// the position moves); the scale is kept.
void ApplySurfaceHitToTransform(const Vector& hitPosition, const Vector& normal, float influence, CTransform& transform);

// ---- saved states and variables ----

class CSmartPropOperation_SaveState : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SaveState)
	int Apply(CSmartPropEvaluationContext& context) override;
	// Only the names are gathered here, with no evaluation context at hand. That works because
	// m_StateName is a plain string and not an attribute that would need a context to give its
	// value.
	void CollectSavedStateNames(CUtlVector<CUtlString>& names) const override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v) { v("m_StateName", m_StateName); }

	CUtlString m_StateName;
};

class CSmartPropOperation_RestoreState : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_RestoreState)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	// The text "m_bDiscardIfUknown" is the key looked up in stored files. Respelling it would
	// leave the stored value unfound, and the member would fall back to its default of false.
	template <class V> void VisitMembers(V& v) { v("m_StateName", m_StateName); v("m_bDiscardIfUknown", m_bDiscardIfUknown); }

	// An attribute, where SaveState has a plain string: the state to restore may depend on the
	// evaluation, while the names that can be saved are fixed in the definition.
	CSmartPropAttributeStateName m_StateName;
	CSmartPropAttributeBool m_bDiscardIfUknown{false}; // spelled so in stored files
};

class CSmartPropOperation_SavePosition : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SavePosition)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v) { v("m_CoordinateSpace", m_CoordinateSpace); v("m_VariableName", m_VariableName); }

	CSmartPropAttributeCoordinateSpace m_CoordinateSpace{SMARTPROP_SPACE_WORLD};
	// The variable to write is named by a plain string, so the target of the save is fixed in the
	// definition; the coordinate space beside it is evaluated.
	CUtlString m_VariableName;
};

class CSmartPropOperation_SaveDirection : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SaveDirection)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_DirectionVector", m_DirectionVector);
		v("m_CoordinateSpace", m_CoordinateSpace);
		v("m_VariableName", m_VariableName);
	}

	// The direction is picked from an enumeration and not given as a free vector. The chosen axis
	// still has to be expressed in m_CoordinateSpace, so the same choice gives different numbers
	// in world and in element space once the element is rotated.
	CSmartPropAttributeDirection m_DirectionVector{SMARTPROP_DIRECTION_FORWARD};
	CSmartPropAttributeCoordinateSpace m_CoordinateSpace{SMARTPROP_SPACE_WORLD};
	CUtlString m_VariableName;
};

class CSmartPropOperation_SaveScale : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SaveScale)
	int Apply(CSmartPropEvaluationContext& context) override;
	// Unlike SavePosition and SaveDirection, there is no coordinate space to choose for a scale.
	template <class V> void VisitMembers(V& v) { v("m_VariableName", m_VariableName); }

	CUtlString m_VariableName;
};

class CSmartPropOperation_SaveSurfaceNormal : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SaveSurfaceNormal)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v) { v("m_CoordinateSpace", m_CoordinateSpace); v("m_VariableName", m_VariableName); }

	// The same normal has different components in each space, so an operation that reads the
	// variable later has to assume the space chosen here; the variable name alone does not record
	// it.
	CSmartPropAttributeCoordinateSpace m_CoordinateSpace{SMARTPROP_SPACE_WORLD};
	CUtlString m_VariableName;
};

class CSmartPropOperation_SaveColor : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SaveColor)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v) { v("m_VariableName", m_VariableName); }

	CUtlString m_VariableName;
};

class CSmartPropOperation_SetVariable : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SetVariable)
	int Apply(CSmartPropEvaluationContext& context) override;
	// The argument is the definition root (const CSmartPropRoot*).
	void CollectResourceReferences(void* definition, CUtlVector<CResourceNameTyped>& names) const override;
	// An override is present here, so setting a variable has a Pulse form, whereas the Save
	// operations that write variables inherit the base version that reports a missing one.
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v) { v("m_VariableValue", m_VariableValue); }

	// The only member: there is no separate variable name as in the Save operations, so this one
	// attribute has to carry both the target and the value.
	CSmartPropAttributeVariableValue m_VariableValue;
};

// ---- computed values ----

class CSmartPropOperation_ComputeDotProduct3D : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_ComputeDotProduct3D)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_OutputVariableName", m_OutputVariableName);
		// Neither input has a space member, so both vectors have to be given in the same space
		// already. A worked value: (1, 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32, a single number
		// for the output variable.
		v("m_InputVectorA", m_InputVectorA);
		v("m_InputVectorB", m_InputVectorB);
	}

	CUtlString m_OutputVariableName;
	CSmartPropAttributeVector m_InputVectorA;
	CSmartPropAttributeVector m_InputVectorB;
};

class CSmartPropOperation_ComputeCrossProduct3D : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_ComputeCrossProduct3D)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_OutputVariableName", m_OutputVariableName);
		// The order of the inputs matters, since swapping them reverses the result: (1, 0, 0) with
		// (0, 1, 0) gives (0, 0, 1), and the other way round (0, 0, -1). Parallel inputs give a
		// zero vector.
		v("m_InputVectorA", m_InputVectorA);
		v("m_InputVectorB", m_InputVectorB);
	}

	CUtlString m_OutputVariableName;
	CSmartPropAttributeVector m_InputVectorA;
	CSmartPropAttributeVector m_InputVectorB;
};

class CSmartPropOperation_ComputeDistance3D : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_ComputeDistance3D)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_OutputVariableName", m_OutputVariableName);
		v("m_OutputCoordinateSpace", m_OutputCoordinateSpace);
		v("m_InputPositionA", m_InputPositionA);
		v("m_CoordinateSpaceA", m_CoordinateSpaceA);
		v("m_InputPositionB", m_InputPositionB);
		v("m_CoordinateSpaceB", m_CoordinateSpaceB);
	}

	CUtlString m_OutputVariableName;
	// A distance depends on the space it is measured in once scale is involved: two points 10
	// apart in world space are 5 apart in the space of an element scaled by 2. The input spaces
	// only say how to read the points.
	CSmartPropAttributeCoordinateSpace m_OutputCoordinateSpace{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeVector m_InputPositionA;
	CSmartPropAttributeCoordinateSpace m_CoordinateSpaceA{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeVector m_InputPositionB;
	CSmartPropAttributeCoordinateSpace m_CoordinateSpaceB{SMARTPROP_SPACE_WORLD};
};

class CSmartPropOperation_ComputeVectorBetweenPoints3D : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_ComputeVectorBetweenPoints3D)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_OutputVariableName", m_OutputVariableName);
		v("m_OutputCoordinateSpace", m_OutputCoordinateSpace);
		v("m_bNormalized", m_bNormalized);
		v("m_InputPositionA", m_InputPositionA);
		v("m_CoordinateSpaceA", m_CoordinateSpaceA);
		v("m_InputPositionB", m_InputPositionB);
		v("m_CoordinateSpaceB", m_CoordinateSpaceB);
	}

	CUtlString m_OutputVariableName;
	CSmartPropAttributeCoordinateSpace m_OutputCoordinateSpace{SMARTPROP_SPACE_WORLD};
	// Off by default, so the result keeps the length between the points. For points 5 apart, the
	// plain vector has length 5 and the normalized one length 1; coinciding points leave no
	// direction to normalize.
	CSmartPropAttributeBool m_bNormalized{false};
	CSmartPropAttributeVector m_InputPositionA;
	CSmartPropAttributeCoordinateSpace m_CoordinateSpaceA{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeVector m_InputPositionB;
	CSmartPropAttributeCoordinateSpace m_CoordinateSpaceB{SMARTPROP_SPACE_WORLD};
};

class CSmartPropOperation_ComputeNormalizedVector3D : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_ComputeNormalizedVector3D)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v) { v("m_OutputVariableName", m_OutputVariableName); v("m_InputVector", m_InputVector); }

	CUtlString m_OutputVariableName;
	// The vector is used without a space of its own, and the result lies in the space of the
	// input. As an example, (3, 0, 4) has length 5 and normalizes to (0.6, 0, 0.8).
	CSmartPropAttributeVector m_InputVector;
};

class CSmartPropOperation_ComputeProjectVector3D : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_ComputeProjectVector3D)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_OutputVariableName", m_OutputVariableName);
		v("m_OutputCoordinateSpace", m_OutputCoordinateSpace);
		v("m_InputVectorA", m_InputVectorA);
		v("m_CoordinateSpaceA", m_CoordinateSpaceA);
		v("m_InputVectorB", m_InputVectorB);
		v("m_CoordinateSpaceB", m_CoordinateSpaceB);
		// Switches between the two results of SmartPropProjectVector, which add up to the input.
		// With a = (3, 4, 0) and b = (2, 0, 0), the dot product 6 over the squared length 4 gives
		// 1.5, so the projection is (3, 0, 0) and the in-plane part (0, 4, 0). The length of b
		// cancels out.
		v("m_bPlane", m_bPlane);
	}

	CUtlString m_OutputVariableName;
	CSmartPropAttributeCoordinateSpace m_OutputCoordinateSpace{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeVector m_InputVectorA;
	CSmartPropAttributeCoordinateSpace m_CoordinateSpaceA{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeVector m_InputVectorB;
	CSmartPropAttributeCoordinateSpace m_CoordinateSpaceB{SMARTPROP_SPACE_WORLD};
	CSmartPropAttributeBool m_bPlane{false};
};

// The projection of a onto the direction of b, or with plane set the part of a in the plane whose normal is b.
// A zero b has no direction: the projection is (0, 0, 0) and the in-plane part a itself.
Vector SmartPropProjectVector(const Vector& a, const Vector& b, bool plane);

// ---- editor handles ----

class CSmartPropOperation_CreateLocator : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_CreateLocator)
	int Apply(CSmartPropEvaluationContext& context) override;
	// Overridden by this handle operation only. The rotator and the sizer keep the empty base
	// version, so their names do not show up in the collected list.
	void CollectLocatorNames(CUtlVector<CUtlString>& names) const override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_LocatorName", m_LocatorName);
		v("m_vOffset", m_vOffset);
		v("m_flDisplayScale", m_flDisplayScale);
		v("m_bConfigurable", m_bConfigurable);
		// These three switches mirror the position, rotation and scale bits of the locator flags.
		// By default translation and rotation are allowed and scale is not, which corresponds to 2
		// | 4 = 6.
		v("m_bAllowTranslation", m_bAllowTranslation);
		v("m_bAllowRotation", m_bAllowRotation);
		v("m_bAllowScale", m_bAllowScale);
	}

	CUtlString m_LocatorName;
	CSmartPropAttributeVector m_vOffset;
	CSmartPropAttributeFloat m_flDisplayScale{1.0f};
	CSmartPropAttributeBool m_bConfigurable{true};
	CSmartPropAttributeBool m_bAllowTranslation{true};
	CSmartPropAttributeBool m_bAllowRotation{true};
	CSmartPropAttributeBool m_bAllowScale{false};
};

class CSmartPropOperation_CreateRotator : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_CreateRotator)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_Name", m_Name);
		v("m_vOffset", m_vOffset);
		// The axis is read in m_CoordinateSpace, which defaults to element space, so the default
		// (0, 0, 1) follows the element's own up axis and tilts with it.
		v("m_vRotationAxis", m_vRotationAxis);
		v("m_CoordinateSpace", m_CoordinateSpace);
		v("m_flDisplayRadius", m_flDisplayRadius);
		v("m_DisplayColor", m_DisplayColor);
		v("m_bApplyToCurrentTransform", m_bApplyToCurrentTransform);
		v("m_flSnappingIncrement", m_flSnappingIncrement);
		v("m_flInitialAngle", m_flInitialAngle);
		v("m_bEnforceLimits", m_bEnforceLimits);
		v("m_flMinAngle", m_flMinAngle);
		v("m_flMaxAngle", m_flMaxAngle);
		v("m_OutputVariable", m_OutputVariable);
	}

	CUtlString m_Name;
	CSmartPropAttributeVector m_vOffset;
	CSmartPropAttributeVector m_vRotationAxis{Vector{0.0f, 0.0f, 1.0f}};
	CSmartPropAttributeCoordinateSpace m_CoordinateSpace{SMARTPROP_SPACE_ELEMENT};
	CSmartPropAttributeFloat m_flDisplayRadius{16.0f};
	CSmartPropAttributeColor m_DisplayColor{Color(170, 170, 110, 255)};
	// On by default. The angle has two separate ways out, the current transform and the variable
	// named in m_OutputVariable, so turning this off does not remove the variable.
	CSmartPropAttributeBool m_bApplyToCurrentTransform{true};
	// At the default of 0 there is no step to snap to.
	CSmartPropAttributeFloat m_flSnappingIncrement{0.0f};
	CSmartPropAttributeFloat m_flInitialAngle{0.0f};
	// Limits need a switch of their own because 0 is a valid angle and cannot stand for "no
	// limit". With the switch on and both limits left at 0, the allowed range is the single angle
	// 0.
	CSmartPropAttributeBool m_bEnforceLimits{false};
	CSmartPropAttributeFloat m_flMinAngle{0.0f};
	CSmartPropAttributeFloat m_flMaxAngle{0.0f};
	CUtlString m_OutputVariable;
};

class CSmartPropOperation_CreateSizer : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_CreateSizer)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		// Written out axis by axis, with six entries for each of X, Y and Z. When one axis gains a
		// member, the other two lists and the declarations below have to follow, since nothing
		// ties the three groups together.
		v("m_Name", m_Name);
		v("m_bDisplayModel", m_bDisplayModel);
		v("m_flInitialMinX", m_flInitialMinX);
		v("m_flInitialMaxX", m_flInitialMaxX);
		v("m_flConstraintMinX", m_flConstraintMinX);
		v("m_flConstraintMaxX", m_flConstraintMaxX);
		v("m_OutputVariableMinX", m_OutputVariableMinX);
		v("m_OutputVariableMaxX", m_OutputVariableMaxX);
		v("m_flInitialMinY", m_flInitialMinY);
		v("m_flInitialMaxY", m_flInitialMaxY);
		v("m_flConstraintMinY", m_flConstraintMinY);
		v("m_flConstraintMaxY", m_flConstraintMaxY);
		v("m_OutputVariableMinY", m_OutputVariableMinY);
		v("m_OutputVariableMaxY", m_OutputVariableMaxY);
		v("m_flInitialMinZ", m_flInitialMinZ);
		v("m_flInitialMaxZ", m_flInitialMaxZ);
		v("m_flConstraintMinZ", m_flConstraintMinZ);
		v("m_flConstraintMaxZ", m_flConstraintMaxZ);
		v("m_OutputVariableMinZ", m_OutputVariableMinZ);
		v("m_OutputVariableMaxZ", m_OutputVariableMaxZ);
	}

	CUtlString m_Name;
	CSmartPropAttributeBool m_bDisplayModel{false};
	// Minimum and maximum are separate scalars here, while SmartPropLocator_t holds them as
	// vectors, so the X, Y and Z values have to be gathered before SetSizerInitialExtents or
	// SetSizerConstraints can take them. Keeping them apart lets each side have its own expression
	// and its own output variable.
	CSmartPropAttributeFloat m_flInitialMinX{0.0f}, m_flInitialMaxX{0.0f}, m_flConstraintMinX{0.0f}, m_flConstraintMaxX{0.0f};
	CUtlString m_OutputVariableMinX, m_OutputVariableMaxX;
	CSmartPropAttributeFloat m_flInitialMinY{0.0f}, m_flInitialMaxY{0.0f}, m_flConstraintMinY{0.0f}, m_flConstraintMaxY{0.0f};
	CUtlString m_OutputVariableMinY, m_OutputVariableMaxY;
	CSmartPropAttributeFloat m_flInitialMinZ{0.0f}, m_flInitialMaxZ{0.0f}, m_flConstraintMinZ{0.0f}, m_flConstraintMaxZ{0.0f};
	CUtlString m_OutputVariableMinZ, m_OutputVariableMaxZ;
};

// ---- materials and tints ----

class CSmartPropOperation_MaterialOverride : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_MaterialOverride)
	int Apply(CSmartPropEvaluationContext& context) override;
	// The definition arrives as an untyped pointer, as in CSmartPropOperation_SetVariable, so the
	// compiler cannot check what a caller passes.
	void CollectResourceReferences(void* definition, CUtlVector<CResourceNameTyped>& names) const override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_bClearCurrentOverrides", m_bClearCurrentOverrides);
		// A list of records, not an attribute, so a visitor needs a separate overload for it;
		// LoadRecordVector and SaveRecordVector handle such arrays.
		v("m_MaterialReplacements", m_MaterialReplacements);
	}

	// Off by default, so the replacements join the overrides already in the evaluation state. The
	// flag is evaluated once per operation and is not part of the single replacements.
	CSmartPropAttributeBool m_bClearCurrentOverrides{false};
	CUtlVector<CSmartPropMaterialReplacement> m_MaterialReplacements;
};

class CSmartPropOperation_MaterialTint : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_MaterialTint)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_Material", m_Material);
		v("m_SelectionMode", m_SelectionMode);
		v("m_Color", m_Color);
		v("m_Gradient", m_Gradient);
		v("m_ColorPosition", m_ColorPosition);
	}

	CSmartPropAttributeMaterialName m_Material;
	// The members below serve different modes and are all stored whichever is chosen, so switching
	// the mode does not lose the other settings. The default mode takes its tint from m_Color.
	CSmartPropAttributeColorSelectionMode m_SelectionMode{SMARTPROP_COLOR_SPECIFIC_COLOR};
	CSmartPropAttributeColor m_Color{Color(255, 255, 255, 255)};
	// The gradient is plain data while m_ColorPosition is an attribute: the colours are fixed in
	// the definition, and only the place where they are sampled can vary with the evaluation.
	CColorGradient m_Gradient;
	CSmartPropAttributeFloat m_ColorPosition{0.0f};
};

class CSmartPropOperation_SetTintColor : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SetTintColor)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_SelectionMode", m_SelectionMode);
		v("m_ColorSelection", m_ColorSelection);
		v("m_Mode", m_Mode);
		v("m_ColorChoices", m_ColorChoices);
	}

	CSmartPropAttributeChoiceSelectionMode m_SelectionMode{SMARTPROP_CHOICE_RANDOM};
	// An index into m_ColorChoices, where 0 is the first entry. It is stored even under the
	// default random mode, which picks the entry by chance.
	CSmartPropAttributeInt m_ColorSelection{0};
	CSmartPropAttributeApplyColorMode m_Mode{APPLY_COLOR_MULTIPLY_OBJECT};
	// Each choice carries its own weight, which defaults to 1, so choices whose weights were never
	// set all weigh the same.
	CUtlVector<ColorChoice_t> m_ColorChoices;
};

class CSmartPropOperation_RandomColorTintColor : public CSmartPropOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_RandomColorTintColor)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_SelectionMode", m_SelectionMode);
		v("m_ColorPosition", m_ColorPosition);
		// A visitor needs to accept a bare ApplyColorMode_t here, although the member of the same
		// name in SetTintColor is an attribute. Turning this into an attribute would also touch
		// code that reads the enum directly.
		v("m_Mode", m_Mode);
		v("m_Gradient", m_Gradient);
	}

	CSmartPropAttributeChoiceSelectionMode m_SelectionMode{SMARTPROP_CHOICE_RANDOM};
	// The counterpart of m_ColorSelection in SetTintColor: a gradient is continuous, so the place
	// is a float and not an index.
	CSmartPropAttributeFloat m_ColorPosition{0.0f};
	ApplyColorMode_t m_Mode = APPLY_COLOR_MULTIPLY_OBJECT; // a plain member, not evaluated
	CColorGradient m_Gradient;
};

class CSmartPropOperation_SetMateraialGroupChoice : public CSmartPropOperation // spelled so in stored files
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_SetMateraialGroupChoice)
	int Apply(CSmartPropEvaluationContext& context) override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_VariableName", m_VariableName);
		v("m_SelectionMode", m_SelectionMode);
		v("m_ChoiceSelection", m_ChoiceSelection);
		v("m_MaterialGroupChoices", m_MaterialGroupChoices);
	}

	// The chosen group goes to a variable instead of straight to a model, so it takes effect only
	// where a later attribute reads that variable.
	CUtlString m_VariableName;
	CSmartPropAttributeChoiceSelectionMode m_SelectionMode{SMARTPROP_CHOICE_RANDOM};
	CSmartPropAttributeInt m_ChoiceSelection{0};
	// The group name inside each choice is itself an attribute, as is its weight, so both need the
	// evaluation context before a choice can be made.
	CUtlVector<MaterialGroupChoice_t> m_MaterialGroupChoices;
};

// ---- random variation ----

class CSmartPropOperation_RandomOffset : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_RandomOffset)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_vRandomPositionMin", m_vRandomPositionMin);
		v("m_vRandomPositionMax", m_vRandomPositionMax);
		v("m_vSnapIncrement", m_vSnapIncrement);
	}

	// Minimum and maximum are full vectors, so each axis has its own range. An axis with equal
	// bounds leaves nothing to chance: with 0 and 0 on Z, an offset varies in X and Y only.
	CSmartPropAttributeVector m_vRandomPositionMin;
	CSmartPropAttributeVector m_vRandomPositionMax;
	// One step per axis, so an offset can be held to a grid on one axis and stay free on another.
	CSmartPropAttributeVector m_vSnapIncrement;
};

class CSmartPropOperation_RandomRotation : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_RandomRotation)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_vRandomRotationMin", m_vRandomRotationMin);
		v("m_vRandomRotationMax", m_vRandomRotationMax);
		v("m_vSnapIncrement", m_vSnapIncrement);
	}

	// The same three-part layout as RandomOffset, but with angle attributes, so the range and the
	// step are given per rotation angle and not per position axis.
	CSmartPropAttributeAngles m_vRandomRotationMin;
	CSmartPropAttributeAngles m_vRandomRotationMax;
	CSmartPropAttributeAngles m_vSnapIncrement;
};

class CSmartPropOperation_RandomScale : public CSmartPropTransformOperation
{
public:
	SMARTPROP_OPERATION_DECL(CSmartPropOperation_RandomScale)
	int Apply(CSmartPropEvaluationContext& context) override;
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override;
	template <class V> void VisitMembers(V& v)
	{
		v("m_flRandomScaleMin", m_flRandomScaleMin);
		v("m_flRandomScaleMax", m_flRandomScaleMax);
		v("m_flSnapIncrement", m_flSnapIncrement);
	}

	// Both bounds start at 1, so the default range holds only the neutral scale and the operation
	// has no visible effect until one of them is changed. A single number is drawn for the whole
	// scale, which keeps the proportions of the element.
	CSmartPropAttributeFloat m_flRandomScaleMin{1.0f};
	CSmartPropAttributeFloat m_flRandomScaleMax{1.0f};
	CSmartPropAttributeFloat m_flSnapIncrement{0.0f};
};

#undef SMARTPROP_OPERATION_DECL
