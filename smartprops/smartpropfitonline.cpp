// The fit-on-line element: stored form, evaluation through the line-fitting functions, and its Pulse form.
#include <smartprops/smartpropfitonline.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/vectorbasis.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplinefitting.h>
#include <smartprops/smartproppulseconverter.h>

#include <cmath>

// Places the group's children along a straight segment. Evaluate brings both end points into
// element space, has SelectLinePieces choose pieces for the measured length, lets one of the
// FitLinePieces functions adjust them, turns the pieces into placements and evaluates each placed
// element under its own instance scope and transform. Save, Load, the destructor and
// ConvertSelfToPulse handle the same nine attributes, so an added attribute needs a line in all
// four. Attribute evaluation can consume random draws, so the order of the steps in Evaluate is
// part of the result.
SMARTPROP_BEGIN_CLASS(CSmartPropElement_FitOnLine)
	SCHEMA_BASE(CSmartPropElement_Group)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Fit on Line"),
		SCHEMA_META("MPropertyDescription", "An element which fits one or more instances of a set of choices on to a line."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_FitOnLine::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_FitOnLine, true)

CSmartPropElement_FitOnLine::CSmartPropElement_FitOnLine() = default;

CSmartPropElement_FitOnLine::~CSmartPropElement_FitOnLine()
{
	m_vStart.Purge();
	m_vEnd.Purge();
	m_PointSpace.Purge();
	m_bOrientAlongLine.Purge();
	m_vUpDirection.Purge();
	m_UpDirectionSpace.Purge();
	m_bPrioritizeUp.Purge();
	m_nScaleMode.Purge();
	m_nPickMode.Purge();
}

void CSmartPropElement_FitOnLine::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropElement_Group::Save(context);
	// The key strings must stay equal to those in Load, since they are the only link between a
	// stored value and its member.
	SaveMemberEvaluatedAttribute(*context, "m_vStart", &m_vStart);
	SaveMemberEvaluatedAttribute(*context, "m_vEnd", &m_vEnd);
	SaveMemberEvaluatedAttribute(*context, "m_PointSpace", &m_PointSpace);
	SaveMemberEvaluatedAttribute(*context, "m_bOrientAlongLine", &m_bOrientAlongLine);
	SaveMemberEvaluatedAttribute(*context, "m_vUpDirection", &m_vUpDirection);
	SaveMemberEvaluatedAttribute(*context, "m_UpDirectionSpace", &m_UpDirectionSpace);
	SaveMemberEvaluatedAttribute(*context, "m_bPrioritizeUp", &m_bPrioritizeUp);
	SaveMemberEvaluatedAttribute(*context, "m_nScaleMode", &m_nScaleMode);
	SaveMemberEvaluatedAttribute(*context, "m_nPickMode", &m_nPickMode);
}

void CSmartPropElement_FitOnLine::Load(CKV3TransferLoadContext* context)
{
	// The same defaults object serves the inherited members and the ones below, so the group's
	// members also fall back to this class's defaults and not to those of a plain group.
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_FitOnLine>();
	CSmartPropElement_Group::LoadWithDefaults(context, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_vStart", m_vStart, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_vEnd", m_vEnd, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_PointSpace", m_PointSpace, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bOrientAlongLine", m_bOrientAlongLine, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_vUpDirection", m_vUpDirection, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_UpDirectionSpace", m_UpDirectionSpace, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bPrioritizeUp", m_bPrioritizeUp, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_nScaleMode", m_nScaleMode, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_nPickMode", m_nPickMode, defaults);
}

void CSmartPropElement_FitOnLine::Evaluate(CSmartPropEvaluationContext& context)
{
	// Each point is evaluated before its space, in named steps: expressions that draw random numbers must take their
	// draws in this order whatever order a compiler gives a call's arguments.
	Vector start;
	Vector end;
	const Vector startIn = m_vStart.Evaluate(context);
	const int32 startSpace = m_PointSpace.EvaluateValue(context);
	context.TransformPointBetweenSpaces(start, SMARTPROP_SPACE_ELEMENT, startSpace, startIn);
	const Vector endIn = m_vEnd.Evaluate(context);
	// The space is evaluated again for the second point. Reusing startSpace would drop a draw when
	// the attribute is a random expression, and so shift every later draw from that stream.
	const int32 endSpace = m_PointSpace.EvaluateValue(context);
	context.TransformPointBetweenSpaces(end, SMARTPROP_SPACE_ELEMENT, endSpace, endIn);
	Vector direction = end - start;
	NormalizeVectorInPlace(direction);
	const Vector chord = start - end;
	// The length is measured in element space, before the element's own scale is applied. A start
	// of (0, 0, 0) and an end of (30, 40, 0) give 50.
	const float length = std::sqrt(chord.Dot(chord));
	// Stored before the modes and pieces are worked out, so whatever reads the layout values from
	// here on sees this line's length.
	context.GetLayoutValues().m_flLineLength = length;

	const int32 pickMode = m_nPickMode.EvaluateValue(context);
	const int32 scaleMode = m_nScaleMode.EvaluateValue(context);
	CUtlVector<SmartPropLinePiece_t> pieces;
	// The scale mode steers the selection as well as the switch below, so both must use this one
	// evaluated value; evaluating it twice could pair a selection with the wrong fit.
	SelectLinePieces(context, context.GetRandomizer(), m_Children, pickMode, scaleMode, length, pieces);
	switch (scaleMode)
	{
	case SCALE_MODE_SCALE_END_TO_FIT:
		FitLinePiecesScaleEnd(length, pieces);
		break;
	case SCALE_MODE_SCALE_EQUALLY:
		FitLinePiecesScaleEqually(length, pieces);
		break;
	case SCALE_MODE_SCALE_MAXIMIZE:
		FitLinePiecesMaximize(length, pieces);
		break;
	// A mode without a case leaves the pieces as they were selected, and they are still placed.
	default:
		break;
	}
	CUtlVector<SmartPropLinePlacement_t> placements;
	ComputeLinePlacements(start, direction, length, pieces, placements);

	// Copied before the loop because each pass sets a new transform; the placements are all
	// relative to this one and do not build on each other.
	const CTransform current = context.GetTransform();
	Quaternion rotation = current.m_orientation;
	// When this is false the children keep the element's rotation, and the up direction, its space
	// and the priority flag are not evaluated, so they take no draws.
	if (m_bOrientAlongLine.Evaluate(context))
	{
		// The direction is in element space, while the up vector is requested in world space.
		// Rotating it by the element's orientation brings both into one space before they are
		// combined.
		const Vector forward = QuaternionRotate(current.m_orientation, direction);
		Vector up;
		const Vector upIn = m_vUpDirection.Evaluate(context);
		const int32 upSpace = m_UpDirectionSpace.EvaluateValue(context);
		context.TransformVectorBetweenSpaces(up, SMARTPROP_SPACE_WORLD, upSpace, upIn);
		// Worked out once, since the line is straight and one rotation fits every placement.
		ComputeOrientationFromDirections(rotation, forward, up, m_bPrioritizeUp.Evaluate(context));
	}

	const int count = placements.Count();
	for (int i = 0; i < count; ++i)
	{
		const SmartPropLinePlacement_t& placement = placements[i];
		// Only the end cap takes the id -1: the start cap keeps its index, so a child that serves as both caps has
		// its own instance record (and random seed) at each end.
		CSmartPropInstanceScope scope(context, placement.m_nRole == LINE_PIECE_END_CAP ? -1 : i, i, count);
		SmartPropLayoutValues_t& layout = context.GetLayoutValues();
		// Written inside the scope and before the child is evaluated, so that the child finds the
		// values of its own placement.
		layout.m_flPathParameter = placement.m_flPathParameter;
		layout.m_flLinearScale = placement.m_flLinearScale;
		// The offset is scaled and rotated into place: at scale 2 without rotation, a placement at
		// (10, 0, 0) lands 20 units along x from the element. The child's transform keeps the
		// element's scale; the fitted stretch travels only in m_flLinearScale.
		context.SetTransform(CTransform(
			current.m_vPosition + QuaternionRotate(current.m_orientation, placement.m_vPosition) * current.m_flScale,
			current.m_flScale, rotation));
		context.EvaluateElement(placement.m_pElement);
	}
}

SmartPropPulseCell_t* CSmartPropElement_FitOnLine::ConvertSelfToPulse(ISmartPropPulseConverter& converter) const
{
	SmartPropPulseCell_t* cell = converter.CreateCell("CSmartPropPulse_FitOnLine");
	if (!cell)
		return nullptr;
	// The cell's property names differ from the stored keys, for example nPointSpace against
	// m_PointSpace, so neither set can be derived from the other by habit.
	converter.BindCellProperty(cell, "vStart", m_vStart);
	converter.BindCellProperty(cell, "vEnd", m_vEnd);
	converter.BindCellProperty(cell, "nPointSpace", m_PointSpace);
	converter.BindCellProperty(cell, "bOrientAlongLine", m_bOrientAlongLine);
	converter.BindCellProperty(cell, "vUpDirection", m_vUpDirection);
	converter.BindCellProperty(cell, "nUpDirectionSpace", m_UpDirectionSpace);
	converter.BindCellProperty(cell, "bPrioritizeUp", m_bPrioritizeUp);
	converter.BindCellProperty(cell, "nScaleMode", m_nScaleMode);
	converter.BindCellProperty(cell, "nPickMode", m_nPickMode);
	SmartPropPulseOutflowList_t* list = nullptr;
	converter.BeginOutflowList(&list, cell, "m_OutflowList");
	for (const CSmartPropElement* child : m_Children)
	{
		// Null children get no outflow, so outflow positions can fall behind child positions: with
		// the children A, null, B, the outflow of B is the second.
		if (!child)
			continue;
		converter.BeginOutflow();
		ConvertChildToPulse(converter, *child);
		converter.EndOutflow();
	}
	converter.EndOutflowList(list);
	return cell;
}
