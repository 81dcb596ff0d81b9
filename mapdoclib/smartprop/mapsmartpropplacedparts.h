// The walk over an instance's parts that have a resource item, each with its world matrix and the deformer its item
// is handed (only full deformation hands one).
#pragma once

#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <smartprops/smartproppartset.h>

// A part's own deformer re-parented under the instance transform, into storage (which it returns).
const CLatticeDeformer* ReparentPartDeformer(const CLatticeDeformer& own, const CTransform& instance,
	CLatticeDeformer& storage);

// fn(index, part, item, matrix, deformer) for every part with an item, in part order.
template <typename Fn>
void ForEachPlacedPartWithItem(const CMapSmartPropInstance& instance, Fn&& fn)
{
	for (int i = 0; i < instance.GetPartCount(); ++i)
	{
		CSmartPropResourceItem* item = instance.GetItem(i);
		if (!item)
			continue;
		const SmartPropPart_t& part = *instance.GetPart(i);
		matrix3x4_t matrix;
		CLatticeDeformer storage;
		const CLatticeDeformer* deformer = nullptr;
		instance.ComputePartMatrix(part, matrix, &deformer, storage);
		fn(i, part, item, matrix, part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL ? deformer : nullptr);
	}
}
