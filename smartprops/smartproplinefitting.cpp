// Line fitting: the end-cap and linear-length criteria, choosing pieces for a line, scaling them to fill it and
// placing them end to end.
#include <smartprops/smartproplinefitting.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulseconverter.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// An absolute threshold that does not grow with the line. Floats of 2 and above lie further apart
// than this, so for such lengths the stop test in FitLinePiecesScaleEnd needs the sum to equal the
// line length exactly.
constexpr float kEpsilon = 1.1920929e-7f;
// Bounds the fill loop in SelectLinePieces, which tests the whole output list. The end cap is
// added after the loop and can bring the list to one more than this, and the all-in-order mode
// does not look at the bound.
constexpr int kMaxLinePieces = 1000;

// Room left on the line plus the fit tolerance, never below zero. A line of 100 with 98 used gives
// about 2.098, so a piece a hair too long for the gap is still accepted; with 101 used it gives 0.
float AvailableLength(float lineLength, float usedLength)
{
	return std::max(0.0f, ComputeLineFitTolerance(lineLength) + (lineLength - usedLength));
}

// Chooses one candidate by pick mode; -1 for none.
int PickCandidate(CSmartPropRandomizer& randomizer, const CUtlVector<SmartPropLinePiece_t>& candidates, int32 pickMode,
	int32 scaleMode, float available)
{
	// Also keeps the random pick below from being asked for the range 0 to -1.
	if (candidates.IsEmpty())
		return -1;
	if (pickMode == PICK_MODE_LARGEST_FIRST)
		return FindLargestFittingLinePiece(candidates, available, scaleMode != SCALE_MODE_NONE);
	if (pickMode == PICK_MODE_RANDOM)
		return randomizer.RandomInt(0, candidates.Count() - 1);
	// A pick mode without a rule here chooses nothing, which ends the fill loop and leaves a cap
	// empty.
	return -1;
}
} // namespace

// ---- criteria ----

SMARTPROP_BEGIN_CLASS(CSmartPropSelectionCriteria_EndCap)
	SCHEMA_BASE(CSmartPropSelectionCriteria)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "End Cap Settings"),
		SCHEMA_META("MPropertyDescription", "Specifies that this is a special part that should be used at the start or end of the line."),
		SCHEMA_META("MZDataComponentValidGrandParents", "CSmartPropElement_FitOnLine"),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropSelectionCriteria_EndCap::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropSelectionCriteria_LinearLength)
	SCHEMA_BASE(CSmartPropSelectionCriteria)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Linear Length"),
		SCHEMA_META("MPropertyDescription", "Specifies the length of this element, used when fitting an element on to a line."),
		SCHEMA_META("MZDataComponentValidGrandParents", "CSmartPropElement_FitOnLine"),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropSelectionCriteria_LinearLength::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropSelectionCriteria_EndCap, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropSelectionCriteria_LinearLength, true)

CSmartPropSelectionCriteria_EndCap::~CSmartPropSelectionCriteria_EndCap()
{
	m_bStart.Purge();
	m_bEnd.Purge();
}

void CSmartPropSelectionCriteria_EndCap::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropSelectionCriteria::Save(context);
	SaveMemberEvaluatedAttribute(*context, "m_bStart", &m_bStart);
	SaveMemberEvaluatedAttribute(*context, "m_bEnd", &m_bEnd);
}

void CSmartPropSelectionCriteria_EndCap::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropSelectionCriteria_EndCap>();
	LoadEnabled(context, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bStart", m_bStart, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bEnd", m_bEnd, defaults);
}

// Hangs a requirement cell on the given cell and binds both flags to it. With no cell, or when the
// converter returns none, the criterion adds nothing. The property names are plain strings, so
// renaming a member does not update them.
void CSmartPropSelectionCriteria_EndCap::ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter,
	SmartPropPulseCell_t* cell) const
{
	if (!cell)
		return;
	SmartPropPulseCell_t* requirement = converter.CreateRequirementCell(cell, "CSmartPropPulse_SelectionEndCap");
	if (!requirement)
		return;
	converter.BindCellProperty(requirement, "m_bStart", m_bStart);
	converter.BindCellProperty(requirement, "m_bEnd", m_bEnd);
}

CSmartPropSelectionCriteria_LinearLength::~CSmartPropSelectionCriteria_LinearLength()
{
	m_flLength.Purge();
	m_bAllowScale.Purge();
	m_flMinLength.Purge();
	m_flMaxLength.Purge();
}

void CSmartPropSelectionCriteria_LinearLength::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropSelectionCriteria::Save(context);
	SaveMemberEvaluatedAttribute(*context, "m_flLength", &m_flLength);
	SaveMemberEvaluatedAttribute(*context, "m_bAllowScale", &m_bAllowScale);
	SaveMemberEvaluatedAttribute(*context, "m_flMinLength", &m_flMinLength);
	SaveMemberEvaluatedAttribute(*context, "m_flMaxLength", &m_flMaxLength);
}

void CSmartPropSelectionCriteria_LinearLength::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropSelectionCriteria_LinearLength>();
	LoadEnabled(context, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flLength", m_flLength, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_bAllowScale", m_bAllowScale, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flMinLength", m_flMinLength, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flMaxLength", m_flMaxLength, defaults);
}

void CSmartPropSelectionCriteria_LinearLength::ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter,
	SmartPropPulseCell_t* cell) const
{
	if (!cell)
		return;
	SmartPropPulseCell_t* requirement = converter.CreateRequirementCell(cell, "CSmartPropPulse_SelectionLinearLength");
	if (!requirement)
		return;
	converter.BindCellProperty(requirement, "m_flLength", m_flLength);
	converter.BindCellProperty(requirement, "m_bAllowScale", m_bAllowScale);
	converter.BindCellProperty(requirement, "m_flMinLength", m_flMinLength);
	converter.BindCellProperty(requirement, "m_flMaxLength", m_flMaxLength);
}

// ---- fitting ----

float ComputeLineFitTolerance(float lineLength)
{
	// A 1024th of the line, held between 1/32 and 1: a line of 512 gets 0.5, lines shorter than 32
	// get 1/32 and lines longer than 1024 get 1.
	return std::min(std::max(lineLength / 1024.0f, 1.0f / 32.0f), 1.0f);
}

// Resets the piece and then reads the element's enabled linear-length criterion. A null element or
// one without that criterion returns early and keeps the default lengths of SmartPropLinePiece_t,
// with element and role already set.
void InitLinePieceFromCriteria(CSmartPropEvaluationContext& context, CSmartPropElement* element, int32 role,
	bool allowScale, SmartPropLinePiece_t& out)
{
	out = SmartPropLinePiece_t{};
	out.m_pElement = element;
	out.m_nRole = role;
	if (!element)
		return;
	const CSmartPropSelectionCriteria_LinearLength* length =
		FindEnabledCriterion<CSmartPropSelectionCriteria_LinearLength>(context, *element);
	if (!length)
		return;
	// The assigned length starts at the nominal one. Fitting changes just the assigned length, so
	// the ratio of the two later gives the scale in ComputeLinePlacements.
	out.m_flLength = out.m_flAssignedLength = length->m_flLength.Evaluate(context);
	// Scaling needs both the caller's mode and the element's own consent. Otherwise minimum and
	// maximum are pinned to the length, and the clamps in the fitting functions cannot move the
	// piece: with length 32, a target of 40 comes back as 32.
	if (allowScale && length->m_bAllowScale.Evaluate(context))
	{
		out.m_flMinLength = length->m_flMinLength.Evaluate(context);
		out.m_flMaxLength = length->m_flMaxLength.Evaluate(context);
	}
	else
		out.m_flMinLength = out.m_flMaxLength = out.m_flLength;
}

// Appends the enabled children that suit the role and fit the available length, in child order.
// The output is not cleared here, so a caller that reuses its list must empty it first.
void CollectLinePieceCandidates(CSmartPropEvaluationContext& context, const CUtlVector<CSmartPropElement*>& children,
	int32 role, float availableLength, int32 scaleMode, CUtlVector<SmartPropLinePiece_t>& out)
{
	for (CSmartPropElement* child : children)
	{
		if (!child || !child->IsEnabled(context))
			continue;
		// A child without an enabled end-cap criterion keeps both flags false and so counts as a
		// middle piece. One with both flags set can serve as either cap but never as a middle
		// piece.
		bool start = false;
		bool end = false;
		if (const CSmartPropSelectionCriteria_EndCap* cap = FindEnabledCriterion<CSmartPropSelectionCriteria_EndCap>(context, *child))
		{
			start = cap->m_bStart.Evaluate(context);
			end = cap->m_bEnd.Evaluate(context);
		}
		bool accept = true;
		if (role == LINE_PIECE_START_CAP)
			accept = start;
		else if (role == LINE_PIECE_END_CAP)
			accept = end;
		else if (role == LINE_PIECE_MIDDLE)
			accept = !start && !end;
		if (!accept)
			continue;
		SmartPropLinePiece_t piece;
		// With scaling off the minimum equals the length, so the fit test below can use the
		// minimum in both cases.
		InitLinePieceFromCriteria(context, child, role, scaleMode != SCALE_MODE_NONE, piece);
		// A middle piece of no length would not move the line forward, and the fill loop could
		// keep adding it up to the piece limit. Caps are exempt because at most one is taken for
		// each role.
		if (role == LINE_PIECE_MIDDLE && piece.m_flLength < kEpsilon)
			continue;
		// A length that is no number never fits (as the largest-first choice already treats it): picked at random
		// it made the used length no number, which ended the line and put every later piece at no number.
		if (!(piece.m_flMinLength <= availableLength) || std::isnan(piece.m_flLength))
			continue;
		// The piece claims all the room it may fill: with 30 available and a maximum of 40 it
		// takes 30, with 50 available it takes 40. This is the amount the fill loop then adds to
		// its sum.
		if (scaleMode == SCALE_MODE_SCALE_MAXIMIZE)
			piece.m_flAssignedLength = std::min(availableLength, piece.m_flMaxLength);
		out.AddToTail(piece);
	}
}

// Returns the index of the longest candidate that fits, or -1. The comparison is strict, so of two
// equal lengths the earlier one wins.
int FindLargestFittingLinePiece(const CUtlVector<SmartPropLinePiece_t>& candidates, float availableLength, bool allowScale)
{
	// Any fitting length wins over none, a negative one too.
	int best = -1;
	float bestLength = -std::numeric_limits<float>::infinity();
	for (int i = 0; i < candidates.Count(); ++i)
	{
		const SmartPropLinePiece_t& piece = candidates[i];
		// Fit goes by the minimum when scaling is allowed, but rank still goes by nominal length.
		// With 10 available, a piece of length 12 and minimum 8 beats a fixed piece of 9; without
		// scaling the 9 wins.
		const float needed = allowScale ? piece.m_flMinLength : piece.m_flLength;
		if (needed <= availableLength && piece.m_flLength > bestLength)
		{
			best = i;
			bestLength = piece.m_flLength;
		}
	}
	return best;
}

// Picks at most one cap for the role. A null m_pElement in the result means no cap was found, and
// that is what SelectLinePieces tests.
void SelectLineCap(SmartPropLinePiece_t& out, CSmartPropEvaluationContext& context, CSmartPropRandomizer& randomizer,
	const CUtlVector<CSmartPropElement*>& children, int32 pickMode, int32 scaleMode, int32 role, float lineLength,
	float usedLength)
{
	out = SmartPropLinePiece_t{};
	const float available = AvailableLength(lineLength, usedLength);
	CUtlVector<SmartPropLinePiece_t> candidates;
	CollectLinePieceCandidates(context, children, role, available, scaleMode, candidates);
	const int index = PickCandidate(randomizer, candidates, pickMode, scaleMode, available);
	if (index >= 0 && index < candidates.Count())
		out = candidates[index];
}

// Appends the chosen pieces to the output in line order: start cap, middle pieces, end cap.
// Lengths are still provisional here, so their sum may miss the line length until one of the
// fitting functions has run.
void SelectLinePieces(CSmartPropEvaluationContext& context, CSmartPropRandomizer& randomizer,
	const CUtlVector<CSmartPropElement*>& children, int32 pickMode, int32 scaleMode, float lineLength,
	CUtlVector<SmartPropLinePiece_t>& out)
{
	const bool allowScale = scaleMode != SCALE_MODE_NONE;
	// This mode takes the enabled children as they come, all as middle pieces. It ignores end-cap
	// flags and available length and draws no random numbers.
	if (pickMode == PICK_MODE_ALL_IN_ORDER)
	{
		for (CSmartPropElement* child : children)
		{
			if (!child || !child->IsEnabled(context))
				continue;
			InitLinePieceFromCriteria(context, child, LINE_PIECE_MIDDLE, allowScale, out[out.AddToTail()]);
		}
		return;
	}
	SmartPropLinePiece_t start;
	SelectLineCap(start, context, randomizer, children, pickMode, scaleMode, LINE_PIECE_START_CAP, lineLength, 0.0f);
	float sum = 0.0f;
	if (start.m_pElement)
	{
		out.AddToTail(start);
		sum = start.m_flAssignedLength;
	}
	SmartPropLinePiece_t end;
	// The end cap is chosen before the middle so that its length is already reserved when the gap
	// is filled. It is held back and appended last to keep the line order.
	SelectLineCap(end, context, randomizer, children, pickMode, scaleMode, LINE_PIECE_END_CAP, lineLength, sum);
	if (end.m_pElement)
		sum += end.m_flAssignedLength;

	CUtlVector<SmartPropLinePiece_t> candidates;
	// Suppose a line of 100 and one middle piece of length 40. Unscaled, the loop stops at 80,
	// since 40 exceeds the 20.1 left. If the piece may shrink to 15, a third is added at its full
	// 40 and the sum reaches 120, which the fitting must then reduce.
	while (lineLength > sum && out.Count() < kMaxLinePieces)
	{
		const float available = AvailableLength(lineLength, sum);
		// The room shrinks with each piece, so candidates are gathered afresh every round.
		candidates.RemoveAll();
		CollectLinePieceCandidates(context, children, LINE_PIECE_MIDDLE, available, scaleMode, candidates);
		const int index = PickCandidate(randomizer, candidates, pickMode, scaleMode, available);
		if (index < 0 || index >= candidates.Count())
			break;
		out.AddToTail(candidates[index]);
		sum += candidates[index].m_flAssignedLength;
	}
	if (end.m_pElement)
		out.AddToTail(end);
}

// Walks from the last piece to the first and lets each absorb as much of the difference as its
// range allows. For a line of 100 and three pieces of 40 with minimum 25, the last drops to 25,
// the second to 35 and the first stays at 40. If the ranges run out, the rest of the difference
// remains.
void FitLinePiecesScaleEnd(float lineLength, CUtlVector<SmartPropLinePiece_t>& pieces)
{
	float sum = 0.0f;
	for (const SmartPropLinePiece_t& piece : pieces)
		sum += piece.m_flAssignedLength;
	for (int i = pieces.Count() - 1; i >= 0; --i)
	{
		if (std::fabs(sum - lineLength) <= kEpsilon)
			break;
		SmartPropLinePiece_t& piece = pieces[i];
		const float d = lineLength - sum;
		const float target = piece.m_flAssignedLength + d;
		float assigned = piece.m_flAssignedLength;
		// Growing can only cross the maximum and shrinking only the minimum, provided the piece
		// starts inside its range, so one bound is tested per direction.
		if (d > 0.0f)
			assigned = std::min(target, piece.m_flMaxLength);
		else if (d < 0.0f)
			assigned = std::max(target, piece.m_flMinLength);
		sum += assigned - piece.m_flAssignedLength;
		piece.m_flAssignedLength = assigned;
	}
}

// Scales all pieces by a common ratio and repeats, because clamped pieces leave a remainder for
// the others. For a line of 100 with lengths 20 (maximum 24) and 30 (maximum 100), the first round
// gives 24 and 60, the next 24 and about 71.4, closing in on 76.
void FitLinePiecesScaleEqually(float lineLength, CUtlVector<SmartPropLinePiece_t>& pieces)
{
	const float tolerance = ComputeLineFitTolerance(lineLength);
	float total = 0.0f;
	for (const SmartPropLinePiece_t& piece : pieces)
		total += piece.m_flAssignedLength;
	for (int round = 0; round < 10 && std::fabs(total - lineLength) > tolerance; ++round)
	{
		// Pieces that add up to nothing have no ratio to scale by (infinity times zero is not a number); they are
		// only brought into their ranges.
		const float ratio = total != 0.0f ? lineLength / total : 1.0f;
		float newTotal = 0.0f;
		for (SmartPropLinePiece_t& piece : pieces)
		{
			piece.m_flAssignedLength =
				std::min(std::max(ratio * piece.m_flAssignedLength, piece.m_flMinLength), piece.m_flMaxLength);
			newTotal += piece.m_flAssignedLength;
		}
		// A round that barely moves the total means the ranges are holding the pieces, and further
		// rounds would gain little.
		if (std::fabs(total - newTotal) <= tolerance)
			break;
		total = newTotal;
	}
	// Passes what is left, even a difference within the tolerance, to the pieces at the tail.
	FitLinePiecesScaleEnd(lineLength, pieces);
}

// Gives each piece in turn all the remaining length its range allows. For a line of 100 and three
// pieces ranging from 10 to 60 this yields 60, 40 and 10; the overrun of 10 is then taken from the
// second piece, giving 60, 30 and 10.
void FitLinePiecesMaximize(float lineLength, CUtlVector<SmartPropLinePiece_t>& pieces)
{
	float sum = 0.0f;
	for (SmartPropLinePiece_t& piece : pieces)
	{
		piece.m_flAssignedLength = std::min(std::max(lineLength - sum, piece.m_flMinLength), piece.m_flMaxLength);
		sum += piece.m_flAssignedLength;
	}
	// Only an overrun needs correcting. With no negative minimums, a sum that falls short means
	// the pieces are already at their maximum.
	if (sum > lineLength)
		FitLinePiecesScaleEnd(lineLength, pieces);
}

// Appends one placement per piece, located at the piece's near edge. Assigned lengths 60, 30 and
// 10 on a line of 100 start at 0, 60 and 90, with path parameters 0, 0.6 and 0.9. The direction
// must have unit length for these distances to hold.
void ComputeLinePlacements(const Vector& start, const Vector& direction, float lineLength,
	const CUtlVector<SmartPropLinePiece_t>& pieces, CUtlVector<SmartPropLinePlacement_t>& out)
{
	float dist = 0.0f;
	for (const SmartPropLinePiece_t& piece : pieces)
	{
		SmartPropLinePlacement_t& placement = out[out.AddToTail()];
		placement.m_pElement = piece.m_pElement;
		placement.m_nRole = piece.m_nRole;
		placement.m_vPosition = start + direction * dist;
		placement.m_flPathParameter = lineLength != 0.0f ? dist / lineLength : 0.0f;
		// A piece of length 40 stretched to 60 gets 1.5. A piece without length has no ratio and
		// keeps 1.
		placement.m_flLinearScale = piece.m_flLength != 0.0f ? piece.m_flAssignedLength / piece.m_flLength : 1.0f;
		dist += piece.m_flAssignedLength;
	}
}
