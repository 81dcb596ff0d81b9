// The grid layout element: stored form and the cells of its two arrangements.
#include <smartprops/smartproplayoutgrid.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/smartpropevaluationcontext.h>

#include <cmath>

namespace
{
// |quotient| truncated, at least 1; infinite, not-a-number and out-of-range quotients give 1 without converting them.
int FillCount(float size, float spacing)
{
	// The sign is dropped here and Evaluate mirrors the cells for a negative size. A size of -100
	// with a spacing of 30 gives 3.33, so 3 cells.
	const float q = std::fabs(size / spacing);
	// Written as a negation because comparisons with not-a-number are false: 0 / 0 takes this
	// branch just as 5 / 0 does.
	if (!(q < 2147483648.0f))
		return 1;
	const int n = int(q);
	return n < 1 ? 1 : n;
}

bool TooManyCells(int a, int b)
{
	// The product is formed in 64 bits, since two counts of 65536 would already overflow a 32-bit
	// int and could slip under the limit.
	return int64(a) * int64(b) > SMARTPROP_MAX_GRID_CELLS;
}

// Save and Load pair these names with their member arrays by index, so the order here and in both
// arrays must match, and both loops run to a fixed 12.
const char* const k_Members[] = {"m_flWidth", "m_flLength", "m_bVerticalLength", "m_GridArrangement", "m_GridOriginMode",
	"m_nCountW", "m_nCountL", "m_flSpacingWidth", "m_flSpacingLength", "m_bAlternateShift", "m_flAlternateShiftWidth",
	"m_flAlternateShiftLength"};
} // namespace

SMARTPROP_BEGIN_CLASS(CSmartPropElement_Layout2DGrid)
	SCHEMA_BASE(CSmartPropElement_Group)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Layout Grid"),
		SCHEMA_META("MPropertyDescription", "Generates set of child instances arranged in a regular grid layout."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_Layout2DGrid::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_Layout2DGrid, true)

CSmartPropElement_Layout2DGrid::~CSmartPropElement_Layout2DGrid()
{
	CEvaluatedAttribute* members[] = {&m_flWidth, &m_flLength, &m_bVerticalLength, &m_GridArrangement, &m_GridOriginMode,
		&m_nCountW, &m_nCountL, &m_flSpacingWidth, &m_flSpacingLength, &m_bAlternateShift, &m_flAlternateShiftWidth,
		&m_flAlternateShiftLength};
	for (CEvaluatedAttribute* member : members)
		member->Purge();
}

void CSmartPropElement_Layout2DGrid::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropElement_Group::Save(context);
	const CEvaluatedAttribute* members[] = {&m_flWidth, &m_flLength, &m_bVerticalLength, &m_GridArrangement,
		&m_GridOriginMode, &m_nCountW, &m_nCountL, &m_flSpacingWidth, &m_flSpacingLength, &m_bAlternateShift,
		&m_flAlternateShiftWidth, &m_flAlternateShiftLength};
	for (int i = 0; i < 12; ++i)
		SaveMemberEvaluatedAttribute(*context, k_Members[i], members[i]);
}

void CSmartPropElement_Layout2DGrid::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_Layout2DGrid>();
	CSmartPropElement_Group::LoadWithDefaults(context, defaults);
	CEvaluatedAttribute* members[] = {&m_flWidth, &m_flLength, &m_bVerticalLength, &m_GridArrangement, &m_GridOriginMode,
		&m_nCountW, &m_nCountL, &m_flSpacingWidth, &m_flSpacingLength, &m_bAlternateShift, &m_flAlternateShiftWidth,
		&m_flAlternateShiftLength};
	for (int i = 0; i < 12; ++i)
		LoadMemberEvaluatedAttributeWithDefault(*context, k_Members[i], *members[i], defaults);
}

void CSmartPropElement_Layout2DGrid::Evaluate(CSmartPropEvaluationContext& context)
{
	// Leaves before any attribute is evaluated, so an empty grid takes no random draws.
	if (m_Children.IsEmpty())
		return;
	const float width = m_flWidth.Evaluate(context);
	const float length = m_flLength.Evaluate(context);
	const bool vertical = m_bVerticalLength.Evaluate(context);
	// Only the size of the spacing counts; the direction in which the grid grows comes from the
	// signs of width and length.
	float spacingW = std::fabs(m_flSpacingWidth.Evaluate(context));
	float spacingL = std::fabs(m_flSpacingLength.Evaluate(context));
	const int32 origin = m_GridOriginMode.EvaluateValue(context);
	const int32 arrangement = m_GridArrangement.EvaluateValue(context);

	// Fallback for grids over the cell limit: the children are evaluated a single time at the
	// element's own transform, as instance 0 of 1.
	auto evaluateOnce = [&] {
		CSmartPropInstanceScope scope(context, 0, 0, 1);
		CSmartPropElement_Group::Evaluate(context);
	};

	CUtlVectorFixedGrowable<Vector, 64> points;
	// A vertical grid lays its length along z in place of y; the width runs along x either way.
	auto append = [&](float a, float b) { points.AddToTail(vertical ? Vector{a, 0.0f, b} : Vector{a, b, 0.0f}); };
	if (arrangement == SMARTPROP_GRID_FILL)
	{
		const int nW = FillCount(width, spacingW);
		const int nL = FillCount(length, spacingL);
		if (TooManyCells(nW, nL))
		{
			evaluateOnce();
			return;
		}
		// The one cell of an axis sits on it: a spacing that is no number or infinite gives that one cell, and
		// multiplying such a spacing by 0 would put the cell at no number.
		if (nW == 1)
			spacingW = 0.0f;
		if (nL == 1)
			spacingL = 0.0f;
		float x0 = 0.0f;
		float y0 = 0.0f;
		if (origin == SMARTPROP_GRID_ORIGIN_CENTER)
		{
			// Centres the span from first to last cell, not the requested width: 100 with a
			// spacing of 30 gives 3 cells at -30, 0 and 30.
			x0 = -float(nW - 1) * spacingW * 0.5f;
			y0 = -float(nL - 1) * spacingL * 0.5f;
		}
		// A negative width mirrors the row by negating both step and start, so the centred cells
		// above run 30, 0, -30. Negating only the step would push them off centre.
		if (width < 0.0f)
		{
			spacingW = -spacingW;
			x0 = -x0;
		}
		if (length < 0.0f)
		{
			spacingL = -spacingL;
			y0 = -y0;
		}
		for (int j = 0; j < nL; ++j)
		{
			for (int k = 0; k < nW; ++k)
				append(x0 + float(k) * spacingW, y0 + float(j) * spacingL);
		}
	}
	else if (arrangement == SMARTPROP_GRID_SEGMENT)
	{
		// Counts below 1 become 1, which keeps the divisions below valid and the grid from being
		// empty.
		const int nW = std::max(m_nCountW.Evaluate(context), 1);
		const int nL = std::max(m_nCountL.Evaluate(context), 1);
		if (TooManyCells(nW, nL))
		{
			evaluateOnce();
			return;
		}
		// The cells sit on both ends, so n cells share n - 1 gaps: a width of 100 with 5 cells
		// steps by 25. A single cell would divide by zero and gets step 0. A negative width gives
		// a negative step, so no mirroring is needed.
		const float stepW = nW == 1 ? 0.0f : width / float(nW - 1);
		const float stepL = nL == 1 ? 0.0f : length / float(nL - 1);
		const bool center = origin == SMARTPROP_GRID_ORIGIN_CENTER;
		if (m_bAlternateShift.Evaluate(context))
		{
			const float shiftW = m_flAlternateShiftWidth.Evaluate(context);
			const float shiftL = m_flAlternateShiftLength.Evaluate(context);
			const float x0 = center ? -width * 0.5f : 0.0f;
			const float y0 = center ? -length * 0.5f : 0.0f;
			for (int j = 0; j < nL; ++j)
			{
				for (int k = 0; k < nW; ++k)
				{
					// Shifts are fractions of a step: with a shift of 0.5 and a step of 25, odd
					// rows move 12.5 along the width. Odd columns move along the length in the
					// same way.
					const float a = x0 + float(k) * stepW + ((j & 1) ? shiftW * stepW : 0.0f);
					const float b = y0 + float(j) * stepL + ((k & 1) ? shiftL * stepL : 0.0f);
					append(a, b);
				}
			}
		}
		else
		{
			// A single cell stays at 0 on its axis; starting at half the width would put it on the
			// edge, at -50 for a width of 100.
			const float x0 = center && nW != 1 ? -width * 0.5f : 0.0f;
			const float y0 = center && nL != 1 ? -length * 0.5f : 0.0f;
			for (int j = 0; j < nL; ++j)
			{
				for (int k = 0; k < nW; ++k)
					append(x0 + float(k) * stepW, y0 + float(j) * stepL);
			}
		}
	}

	const CTransform current = context.GetTransform();
	// An arrangement that is neither fill nor segment has added no points, so the loop places
	// nothing.
	const int count = points.Count();
	for (int i = 0; i < count; ++i)
	{
		// The cell index serves as the instance id, so changing the order in which points are
		// appended would hand stored instance data to different cells.
		CSmartPropInstanceScope scope(context, i, i, count);
		context.SetTransform(ComposeTransforms(current, CTransform(points[i], 1.0f, Quaternion())));
		CSmartPropElement_Group::Evaluate(context);
	}
}
