// The instance as an edit scope: activation (the target sits at the instance while its contents are edited in place),
// the scope's name and icon, and which nodes the scope contains.
#include <mapdoclib/instances/mapinstance.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>

#include <cstdio>

void CMapInstance::SetActivated(bool on)
{
	if (on == m_bActivated)
		return;
	if (!m_pCachedTarget)
	{
		m_bActivated = false;
	}
	else if (on)
	{
		// At most one instance of a target is active: the target can sit at only one place.
		CUtlVector<CMapNode*> targeting;
		CMapNode::GetTargetingNodes(m_pCachedTarget, &targeting);
		for (CMapNode* node : targeting)
		{
			if (node != this && node->IsInstance())
				static_cast<CMapInstance*>(node)->SetActivated(false);
		}
		SetTargetTransform(GetOrigin(), GetAngles());
		m_bActivated = true;
	}
	else
	{
		SetTargetTransform(Vector(0, 0, 0), QAngle(0, 0, 0));
		m_bActivated = false;
	}
	if (GetMapDoc(false))
	{
		EventInstanceActivationChange_t event;
		event.m_pInstance = this;
		event.m_bActivated = m_bActivated;
		DispatchNodeEvent(event);
	}
	MarkRenderDirty(1);
}

void CMapInstance::SetTargetTransform(const Vector& origin, const QAngle& angles)
{
	if (!m_pCachedTarget)
		return;
	// Moving the target must not start procedural rebuilds of everything below it.
	CMapDoc* doc = GetMapDoc(false);
	const bool wasEnabled = doc ? doc->AreProceduralUpdatesEnabled() : false;
	if (doc)
		doc->SetProceduralUpdatesEnabled(false);
	m_pCachedTarget->BeginTransform(1, 1);
	if (m_pCachedTarget->IsGroup() && !m_pCachedTarget->IsWorld())
	{
		// A group carries its contents along: they are edited where the instance shows them, so the group takes the
		// change of placement as one rigid move in which turned nodes turn too (0x40); the group's own setters would
		// carry its children without turning them. Its own placement is then the one asked for exactly.
		matrix3x4_t wanted, currentInverse, change;
		AnglesAndOriginToMatrix(angles, origin, wanted);
		m_pCachedTarget->GetInverseLocalMatrix(currentInverse);
		ConcatMatrices3x4(wanted, currentInverse, change);
		VMatrix move;
		VMatrixFromMatrix3x4(change, move);
		m_pCachedTarget->DoTransform(move, 0x40);
		m_pCachedTarget->CMapNode::SetOrigin(origin);
		m_pCachedTarget->CMapNode::SetAngles(angles);
	}
	else
	{
		m_pCachedTarget->SetOrigin(origin);
		m_pCachedTarget->SetAngles(angles);
	}
	m_pCachedTarget->EndTransform();
	m_pCachedTarget->EnsureBoundsUpToDate(1);
	if (doc)
		doc->SetProceduralUpdatesEnabled(wasEnabled);
}

void CMapInstance::MoveTargetToInstance()
{
	SetTargetTransform(GetOrigin(), GetAngles());
}

void CMapInstance::GetScopeDisplayName(bool withId, CUtlString* out) const
{
	if (!withId)
	{
		*out = "Instance";
		return;
	}
	char text[32];
	std::snprintf(text, sizeof(text), "Instance %i", GetNodeID());
	*out = text;
}

const char* CMapInstance::GetScopeDisplayName() const
{
	GetScopeDisplayName(true, &m_ScopeDisplayName);
	return m_ScopeDisplayName.Get();
}

const char* CMapInstance::GetScopeIconPath() const
{
	return "game:tools/images/dravik/instance_path_instance.png";
}

void CMapInstance::OnScopeStackChanged()
{
	if (!m_pCachedTarget)
		return;
	m_pCachedTarget->ReleaseCachedData();
	CMapNodeIterator it;
	for (CMapNode* n = m_pCachedTarget->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
		n->ReleaseCachedData();
}

bool CMapInstance::Contains(CMapNode* node, int mode)
{
	return IsNodeUnderInstanceTarget(node, this, mode != 0);
}

bool IsNodeUnderInstanceTarget(const CMapNode* node, const CMapInstance* instance, bool throughNested)
{
	if (!node || !instance)
		return false;
	const CMapNode* target = instance->GetTargetNode(0);
	if (!target)
		return false;
	// Upward from the node; at the root of an instance's map, on through the instances that show it. Every node is
	// visited once, so a map that shows itself cannot hold the walk. The target is met before the world test: a
	// prefab's target is the world of its map, and everything in that map lies under it.
	CUtlVector<const CMapNode*> pending;
	CUtlVector<const CMapNode*> visited;
	pending.AddToTail(node);
	while (pending.Count())
	{
		const CMapNode* n = pending.Tail();
		pending.RemoveMultiple(pending.Count() - 1, 1);
		for (; n; n = n->GetParent())
		{
			if (n == target)
				return true;
			if (n->IsWorld() || visited.Find(n) >= 0)
				break;
			visited.AddToTail(n);
			if (CMapNode::HasTargetReferences(n, MAPINSTANCE_KIND_ORDINARY))
			{
				if (throughNested)
				{
					CUtlVector<CMapNode*> targeting;
					CMapNode::GetTargetingNodes(n, &targeting);
					for (CMapNode* other : targeting)
					{
						if (other->IsInstance() &&
							static_cast<CMapInstance*>(other)->GetInstanceKind() == MAPINSTANCE_KIND_ORDINARY)
							pending.AddToTail(other);
					}
				}
				break;
			}
		}
	}
	return false;
}
