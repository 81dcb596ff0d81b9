// Instances of other environments, the user bookkeeping that propagates rebuilds, and the instance hierarchy.
#include <raytrace/raytrace.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace
{
// A box is empty when its minimum passes its maximum on at least one axis. A flat box or a single
// point has equal ends there and still counts as filled.
bool IsEmptyBox(const Vector& mins, const Vector& maxs)
{
	return mins.x > maxs.x || mins.y > maxs.y || mins.z > maxs.z;
}
} // namespace

// Scans in order, so the first of duplicate keys wins, and a value without a key comes back
// unchanged. With keys 5, 5 and values 7, 9, a 5 becomes 7 and a 6 stays 6.
uint64 RayTraceUserValueRemap::Apply(uint64 value) const
{
	// The shorter list sets the limit, so a key without a value is ignored rather than read past
	// the end.
	const int n = std::min(m_Keys.Count(), m_Values.Count());
	for (int i = 0; i < n; ++i)
	{
		if (m_Keys[i] == value)
			return m_Values[i];
	}
	return value;
}

// The count goes up once per instance placed by the user. A holder that places this environment
// twice is listed once with a count of 2, so an invalidation does not visit it twice from here.
// m_Users and m_UserRefCounts share an index, which m_UserSlots finds from the pointer.
void RayTracingEnvironment::AddUser(RayTracingEnvironment* user)
{
	const int found = m_UserSlots.Find(user);
	if (found >= 0)
	{
		++m_UserRefCounts[m_UserSlots[found]];
		return;
	}
	m_UserSlots.FastInsert(user, m_Users.AddToTail(user));
	m_UserRefCounts.AddToTail(1);
}

void RayTracingEnvironment::ReleaseUser(RayTracingEnvironment* user)
{
	const int found = m_UserSlots.Find(user);
	if (found < 0)
		return;
	const int i = m_UserSlots[found];
	if (--m_UserRefCounts[i] > 0)
		return;
	m_UserSlots.RemoveAt(found);
	// FastRemove moves the last element into the hole, and both lists must do so together to stay
	// parallel. Removing A from A, B, C puts C at place 0, so its slot has to change from 2 to 0.
	m_Users.FastRemove(i);
	m_UserRefCounts.FastRemove(i);
	if (i < m_Users.Count())
		m_UserSlots[m_UserSlots.Find(m_Users[i])] = i; // the last user took the freed place
}

// Climbs through the holders, since their bounds and hierarchies were built from this
// environment's box. It does not stop at one that is already invalid; it ends because AddInstance
// refuses loops.
void RayTracingEnvironment::InvalidateAccelerationStructure()
{
	m_bAccelerationStructureValid = false;
	for (int i = 0; i < m_Users.Count(); ++i)
		m_Users[i]->InvalidateAccelerationStructure();
}

// An environment counts as held by itself, which is what makes AddInstance refuse to place one
// inside itself.
bool RayTracingEnvironment::IsHeldBy(const RayTracingEnvironment* environment) const
{
	if (environment == this)
		return true;
	if (m_Users.Count() == 0)
		return false; // the usual top of a group: nothing holds it
	// Up through the holders, each looked at once however many paths lead to it.
	std::vector<const RayTracingEnvironment*> pending{this};
	std::unordered_set<const RayTracingEnvironment*> seen{this};
	while (!pending.empty())
	{
		const RayTracingEnvironment* env = pending.back();
		pending.pop_back();
		for (int i = 0; i < env->m_Users.Count(); ++i)
		{
			const RayTracingEnvironment* user = env->m_Users[i];
			if (user == environment)
				return true;
			if (seen.insert(user).second)
				pending.push_back(user);
		}
	}
	return false;
}

// Returns null when the placement is refused, before anything has changed. Otherwise the holder
// owns the instance and deletes it in RemoveInstanceAt or RemoveAllInstances, after which the
// returned pointer must not be used.
RayTracingInstance_t* RayTracingEnvironment::AddInstance(RayTracingEnvironment* environment,
														 const matrix3x4_t& transform, uint64 userData)
{
	// An environment that holds this one, directly or through others, cannot also be placed in it: the loop would
	// make every invalidation, rebuild and trace of the group recurse without end.
	if (IsHeldBy(environment))
		return nullptr;
	environment->AddUser(this);
	InvalidateAccelerationStructure();
	auto* instance = new RayTracingInstance_t;
	instance->m_pInstancedEnvironment = environment;
	instance->m_nUserData = userData;
	instance->m_pHolder = this;
	// The instance records its place in both lists it joins, so that removal needs no search. Code
	// that reorders either list must rewrite these indices.
	instance->m_nHolderIndex = m_Instances.AddToTail(instance);
	m_InstanceSet.FastInsert(instance, 0);
	instance->m_nInstancedIndex = environment->m_InstancesOfThis.AddToTail(instance);
	SetInstanceTransform(instance, transform);
	return instance;
}

void RayTracingEnvironment::RecomputeInstanceBounds(RayTracingInstance_t* instance)
{
	InvertMatrix3x4General(instance->m_Transform, instance->m_InverseTransform);
	const RayTracingEnvironment* env = instance->m_pInstancedEnvironment;
	// An empty environment gets the inverted box instead of a transformed one. Under min and max
	// that box changes nothing, so the instance adds no extent to the hierarchy nodes above it.
	if (IsEmptyBox(env->m_vMins, env->m_vMaxs))
	{
		instance->m_vWorldMins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
		instance->m_vWorldMaxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	}
	else
	{
		TransformAABB(instance->m_Transform, env->m_vMins, env->m_vMaxs, instance->m_vWorldMins,
					  instance->m_vWorldMaxs);
	}
}

// The bounds come from the instanced environment's box as it stands now. UpdateInstances computes
// them again in case that box has changed by then.
void RayTracingEnvironment::SetInstanceTransform(RayTracingInstance_t* instance, const matrix3x4_t& transform)
{
	InvalidateAccelerationStructure();
	instance->m_Transform = transform;
	RecomputeInstanceBounds(instance);
}

void RayTracingEnvironment::RemoveInstance(RayTracingInstance_t* instance)
{
	// Only an instance of this environment is touched: a stale pointer is neither read nor freed, so it is looked up
	// by its value alone before its recorded place is read.
	if (m_InstanceSet.Find(instance) >= 0)
		RemoveInstanceAt(instance->m_nHolderIndex);
}

void RayTracingEnvironment::RemoveInstanceAt(int index)
{
	RayTracingInstance_t* instance = m_Instances[index];
	RayTracingEnvironment* environment = instance->m_pInstancedEnvironment;
	// ReleaseUser undoes the one count that AddInstance took, and UnlinkInstanceOfThis reads the
	// index stored in the instance, so both come before the delete.
	environment->ReleaseUser(this);
	environment->UnlinkInstanceOfThis(instance);
	InvalidateAccelerationStructure();
	m_InstanceSet.Remove(instance);
	delete instance;
	m_Instances.FastRemove(index);
	// The last instance has moved into the gap and must learn its new place: removing index 1 of
	// four moves the one at 3 to 1. When the last itself was removed, index equals the count and
	// there is nothing to correct.
	if (index < m_Instances.Count())
		m_Instances[index]->m_nHolderIndex = index;
}

// Keeps the instanced environment's own list dense in the same way. The instance must still be
// alive, as its stored index is read here.
void RayTracingEnvironment::UnlinkInstanceOfThis(RayTracingInstance_t* instance)
{
	const int index = instance->m_nInstancedIndex;
	m_InstancesOfThis.FastRemove(index);
	if (index < m_InstancesOfThis.Count())
		m_InstancesOfThis[index]->m_nInstancedIndex = index;
}

void RayTracingEnvironment::RemoveAllInstances()
{
	for (int i = 0; i < m_Instances.Count(); ++i)
	{
		RayTracingEnvironment* environment = m_Instances[i]->m_pInstancedEnvironment;
		environment->ReleaseUser(this);
		// The other environment outlives this loop and may be placed by further holders, so its
		// list is corrected for each instance. This environment's own indices need no care, since
		// its whole list is purged below.
		environment->UnlinkInstanceOfThis(m_Instances[i]);
		delete m_Instances[i];
	}
	m_Instances.Purge();
	m_InstanceSet.Purge();
	m_InstanceNodes.Purge();
	InvalidateAccelerationStructure();
}

// RemoveInstance relies on the stored index to choose what it deletes, so this must follow any
// reordering of m_Instances.
void RayTracingEnvironment::RenumberInstances()
{
	for (int i = 0; i < m_Instances.Count(); ++i)
		m_Instances[i]->m_nHolderIndex = i;
}

// Returns true if a rebuild took place. Instanced environments go first, because the instance
// bounds here derive from their boxes. One placed several times is rebuilt once, as its flag is
// valid by the second visit.
bool RayTracingEnvironment::UpdateAccelerationStructures()
{
	if (m_bAccelerationStructureValid)
		return false;
	for (int i = 0; i < m_Instances.Count(); ++i)
	{
		RayTracingEnvironment* env = m_Instances[i]->m_pInstancedEnvironment;
		if (!env->m_bAccelerationStructureValid)
			env->UpdateAccelerationStructures();
	}
	SetupAccelerationStructure();
	// Set after the setup, so an invalidation raised during it does not leave this environment
	// marked as stale.
	m_bAccelerationStructureValid = true;
	return true;
}

void RayTracingEnvironment::UpdateInstances()
{
	for (int i = 0; i < m_Instances.Count(); ++i)
	{
		InvalidateAccelerationStructure();
		RecomputeInstanceBounds(m_Instances[i]);
	}
	// The old nodes go first, since the root is expected at index 0 below.
	m_InstanceNodes.Purge();
	BuildInstanceHierarchy(0, m_Instances.Count());
	RenumberInstances(); // the hierarchy sorted the list
	if (m_InstanceNodes.Count() > 0)
	{
		const RayTracingInstanceNode_t& root = m_InstanceNodes[0];
		for (int a = 0; a < 3; ++a)
		{
			// The box only grows here, so the instances add to whatever bounds are already
			// present. If the instanced environments are all empty, the root box is inverted and
			// changes nothing.
			m_vMins[a] = std::min(m_vMins[a], root.m_vMins[a]);
			m_vMaxs[a] = std::max(m_vMaxs[a], root.m_vMaxs[a]);
		}
	}
}

void RayTracingEnvironment::ComputeInstanceRangeBounds(int first, int end, Vector& mins, Vector& maxs) const
{
	mins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	maxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (int i = first; i < end; ++i)
	{
		for (int a = 0; a < 3; ++a)
		{
			mins[a] = std::min(mins[a], m_Instances[i]->m_vWorldMins[a]);
			maxs[a] = std::max(maxs[a], m_Instances[i]->m_vWorldMaxs[a]);
		}
	}
}

// Returns the index of the new node, or -1 for an empty range. A leaf covers one instance and
// stores its range in m_Instances; an inner node stores the indices of its two children. Each
// split sorts its own part of m_Instances in place, so leaf ranges match the final order. Five
// instances give nine nodes.
int RayTracingEnvironment::BuildInstanceHierarchy(int first, int end)
{
	if (end - first < 1)
		return -1;
	// The place is taken before the children are built, so a parent precedes them and the first
	// call gets index 0.
	const int index = m_InstanceNodes.AddToTail();
	RayTracingInstanceNode_t node;
	node.m_bInner = end - first > 1;
	ComputeInstanceRangeBounds(first, end, node.m_vMins, node.m_vMaxs);
	if (!node.m_bInner)
	{
		node.m_nLeftOrFirst = first;
		node.m_nRightOrEnd = end;
		m_InstanceNodes[index] = node;
		return index;
	}
	const float ex = std::fabs(node.m_vMaxs.x - node.m_vMins.x);
	const float ey = std::fabs(node.m_vMaxs.y - node.m_vMins.y);
	const float ez = std::fabs(node.m_vMaxs.z - node.m_vMins.z);
	int axis;
	// Picks the longest axis, with ties going to the later one: extents 4, 4, 1 give axis 1, and
	// three equal extents give axis 2.
	if (ex > ey)
		axis = ex > ez ? 0 : 2;
	else
		axis = ey > ez ? 1 : 2;
	// A centre that is not a number (a box spanning both infinities) sorts as 0, keeping the order strict.
	auto centre = [axis](const RayTracingInstance_t* inst)
	{
		const float c = (inst->m_vWorldMins[axis] + inst->m_vWorldMaxs[axis]) * 0.5f;
		return c == c ? c : 0.0f;
	};
	std::sort(m_Instances.Base() + first, m_Instances.Base() + end,
			  [&centre](const RayTracingInstance_t* a, const RayTracingInstance_t* b) { return centre(a) < centre(b); });
	// Rounds up, so the left half takes the odd instance: 0 to 5 splits into 0 to 3 and 3 to 5.
	// With two or more instances neither half is empty, which ends the recursion.
	const int mid = first + (end - first + 1) / 2;
	m_InstanceNodes[index] = node; // the children append after us; write before the vector can move
	const int left = BuildInstanceHierarchy(first, mid);
	const int right = BuildInstanceHierarchy(mid, end);
	m_InstanceNodes[index].m_nLeftOrFirst = left;
	m_InstanceNodes[index].m_nRightOrEnd = right;
	return index;
}

// The two lists are parallel and grow together. A null replacement, or one equal to the material,
// adds no entry.
void AddMaterialReplacement(RayTraceMaterialReplacements_t& lists, const ResourceHandleRecord_t* material,
							const ResourceHandleRecord_t* replacement)
{
	if (!replacement || replacement == material)
		return;
	lists.m_Materials.AddToTail(material);
	lists.m_Replacements.AddToTail(replacement);
}
