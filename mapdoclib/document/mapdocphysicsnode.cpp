// Entries of the document physics world: one node seen through one instance path, with its body records, its pins
// and the reset cycle that stops and wakes its simulation.
#include <mapdoclib/document/mapdocphysics.h>

#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/instances/mapphysicspin.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools.h>

namespace
{
// Pins that are not rigid pull with a stiff, critically damped spring.
constexpr float kPinSpringFrequency = 15.0f;
constexpr float kPinSpringDamping = 1.0f;

// Such nodes get exactly one body record built from their own geometry; other nodes get one per
// model input.
bool HasOwnGeometryBody(CMapNode* node)
{
	return node->AsMapMesh() != nullptr || node->IsKindOfMapClass("CMapPath");
}

void CollectPinChildren(CMapNode* node, CUtlVector<CMapPhysicsPin*>& pins)
{
	CUtlVector<CMapNode*> children;
	node->GetChildren(&children);
	for (CMapNode* child : children)
	{
		if (child && child->IsKindOfMapClass("CMapPhysicsPin"))
			pins.AddToTail(static_cast<CMapPhysicsPin*>(child));
	}
}

// A body without shapes, or with only hulls, may move; a triangle mesh stays where it is.
bool BodyCanBeDynamic(IPhysicsSystem* physics, HPhysicsBody body)
{
	for (int i = 0; i < physics->GetShapeCount(body); ++i)
	{
		if (physics->GetShapeType(physics->GetShape(body, i)) == PHYSICS_SHAPE_MESH)
			return false;
	}
	return true;
}
} // namespace

CMapDocPhysicsNode::CMapDocPhysicsNode(HPhysicsWorld world, int worldFlags, CMapNode* node,
	const CMapInstancePath& path)
	: m_nWorldFlags(worldFlags), m_hWorld(world), m_pNode(node), m_InstancePath(path)
{
}

CMapDocPhysicsNode::~CMapDocPhysicsNode()
{
	ReleaseBodies();
}

// The pins go first, while the bodies that their joints hold still exist. Shrinking the record
// list to zero then drops the bodies.
void CMapDocPhysicsNode::ReleaseBodies()
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	for (const MapDocPhysicsPin_t& pin : m_Pins)
	{
		if (!physics)
			break;
		if (pin.m_hAnchor)
			physics->DestroyBody(m_hWorld, pin.m_hAnchor);
		if (pin.m_hJoint)
			physics->DestroyJoint(m_hWorld, pin.m_hJoint);
	}
	m_Pins.RemoveAll();
	ResizeBodyRecords(m_hWorld, 0, m_Bodies);
}

// Brings the records in line with the node according to the pending flags, then clears the flags.
// Bodies come first, pins second and waking last, since each step uses the objects of the one
// before.
void CMapDocPhysicsNode::Update()
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	char debugName[256];
	Z_snprintf(debugName, sizeof(debugName), "(%d) %s", m_pNode ? m_pNode->GetNodeID() : 0,
		m_pNode ? m_pNode->GetDescription() : "<NULL>");

	bool wake = false;
	if (m_nPendingFlags & MAP_PHYSICS_CHANGE_RESET)
	{
		// A running simulation is stopped before its objects are released, and wake remembers to
		// start the new ones. A reset while nothing runs rebuilds the records without starting
		// them.
		if (m_bSimulating && physics)
		{
			for (CMapDocPhysicsBody* record : m_Bodies)
			{
				if (record->GetAggregate())
					physics->SetAggregateState(record->GetAggregate(), PHYSICS_AGGREGATE_HELD);
				else if (record->GetBody())
					physics->SetBodyMotionType(record->GetBody(), PHYSICS_MOTION_STATIC);
				if (record->GetCloth())
				{
					physics->SetClothHold(record->GetCloth(), 1);
					physics->ResetCloth(record->GetCloth(), 0, 1.0f);
				}
			}
			m_bSimulating = false;
			wake = true;
		}
		ReleaseBodies();
		// The new records need everything applied. The geometry bit also brings the pins back,
		// which ReleaseBodies has just destroyed.
		m_nPendingFlags |= MAP_PHYSICS_CHANGE_TRANSFORM | MAP_PHYSICS_CHANGE_GEOMETRY;
	}

	if (m_pNode && HasOwnGeometryBody(m_pNode))
	{
		ResizeBodyRecords(m_hWorld, 1, m_Bodies);
		m_Bodies[0]->UpdateFromNodeGeometry(m_pNode, m_InstancePath, m_nPendingFlags, m_nWorldFlags, debugName);
	}
	else if (m_pNode)
	{
		CUtlVector<MapDocPhysicsInput_t> inputs;
		CollectModelPhysicsInputs(m_pNode, m_InstancePath, inputs);
		// The list is resized to match the inputs, so a node without a model instance ends up with
		// no records.
		ResizeBodyRecords(m_hWorld, inputs.Count(), m_Bodies);
		for (int i = 0; i < inputs.Count(); ++i)
			m_Bodies[i]->UpdateFromModel(inputs[i], m_pNode, m_nPendingFlags, m_nWorldFlags, debugName);
	}

	// Joints refer to bodies that a geometry change may have replaced, so this must follow the
	// record updates.
	if (m_nPendingFlags & (MAP_PHYSICS_CHANGE_GEOMETRY | MAP_PHYSICS_CHANGE_PINS))
		UpdatePins();

	if (wake && physics)
	{
		bool woken = false;
		for (CMapDocPhysicsBody* record : m_Bodies)
		{
			if (HPhysicsAggregate aggregate = record->GetAggregate())
			{
				physics->SetAggregateState(aggregate, PHYSICS_AGGREGATE_RUNNING);
				woken = true;
			}
			else if (HPhysicsBody body = record->GetBody())
			{
				// A body with a mesh shape stays static but still counts as woken, so the node is
				// marked as simulating.
				if (BodyCanBeDynamic(physics, body))
					physics->SetBodyMotionType(body, PHYSICS_MOTION_DYNAMIC);
				woken = true;
			}
			if (HPhysicsCloth cloth = record->GetCloth())
			{
				// The hold is lifted and the cloth takes the node's scale and bones before it
				// restarts, so it starts from the current pose.
				physics->SetClothHold(cloth, 0);
				record->UpdateCloth(m_pNode, 3);
				physics->RestartCloth(cloth);
				woken = true;
			}
		}
		if (woken)
			m_bSimulating = true;
	}
	m_nPendingFlags = 0;
}

// Destroys all anchors and joints and makes them again from the child pins. A node with several
// records, or none, gets no pins, because a pin names just a body and not a record.
void CMapDocPhysicsNode::UpdatePins()
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (physics)
	{
		for (const MapDocPhysicsPin_t& pin : m_Pins)
		{
			if (pin.m_hAnchor)
				physics->DestroyBody(m_hWorld, pin.m_hAnchor);
			if (pin.m_hJoint)
				physics->DestroyJoint(m_hWorld, pin.m_hJoint);
		}
	}
	m_Pins.RemoveAll();
	if (!physics || !m_pNode || m_Bodies.Count() != 1)
		return;

	CUtlVector<CMapPhysicsPin*> pinNodes;
	CollectPinChildren(m_pNode, pinNodes);
	for (CMapPhysicsPin* pinNode : pinNodes)
	{
		// A pin whose target cannot be found is skipped and leaves nothing behind.
		HPhysicsBody target = m_Bodies[0]->FindRigidBody(pinNode->GetTargetBodyName());
		if (!target)
			continue;
		HPhysicsBody anchor = physics->CreateBody(m_hWorld);
		if (!anchor)
			continue;
		physics->SetBodyTransform(anchor, pinNode->GetOriginValue(), 1.0f, AnglesToQuaternion(pinNode->GetAnglesValue()));
		// A keyframed anchor is not pushed by forces, so the joint pulls the target towards the
		// pin and not the other way round.
		physics->SetBodyMotionType(anchor, PHYSICS_MOTION_KEYFRAMED);
		physics->SetBodyUserData(anchor, this);
		char debugName[256];
		Z_snprintf(debugName, sizeof(debugName), "(%d)pin: %s", m_pNode->GetNodeID(), pinNode->GetTargetBodyName());
		physics->SetBodyDebugName(anchor, debugName);

		PhysicsJointDesc_t desc;
		desc.m_hBodyA = target;
		desc.m_hBodyB = anchor;
		const Vector& offset = pinNode->GetTargetOffset();
		desc.m_vAttachA[0] = offset.x;
		desc.m_vAttachA[1] = offset.y;
		desc.m_vAttachA[2] = offset.z;
		// A rigid pin leaves the spring fields at their constructed values.
		if (!pinNode->GetRigidConstraint())
		{
			desc.m_flSpringFrequency = kPinSpringFrequency;
			desc.m_flSpringDamping = kPinSpringDamping;
		}
		HPhysicsJoint joint = physics->CreateJoint(m_hWorld, desc);
		if (joint && !pinNode->GetConstrainRotation())
			physics->DisableJointRotationConstraint(joint);
		// Stored even when the joint could not be made, so that the anchor is still destroyed
		// later.
		m_Pins.AddToTail(MapDocPhysicsPin_t{target, anchor, joint});
	}
}

// Writes the simulated placement and pose back into the node. It handles a single record, since
// several would compete for the same root.
void CMapDocPhysicsNode::ApplySimulation()
{
	if (!m_pNode || m_Bodies.Count() != 1)
		return;
	// Seen through an instance, the node is written to just when the last instance on the path is
	// activated; other views of it leave it alone.
	if (!m_InstancePath.IsEmpty())
	{
		auto* instance = dynamic_cast<CMapInstance*>(m_InstancePath.Tail());
		if (!instance || !instance->IsActivated())
			return;
	}
	const CMapDocPhysicsBody* record = m_Bodies[0];
	matrix3x4_t root;
	MapDocBonePose_t bones;
	// The node's current placement goes in as the fallback root, so a cloth without a body keeps
	// the node's rotation.
	if (!record->GetSimulatedPose(m_pNode->GetOriginValue(), AnglesToQuaternion(m_pNode->GetAnglesValue()), root, bones))
		return;

	// The pins stay where they are while the simulation carries their parent.
	CUtlVector<CMapPhysicsPin*> pins;
	CollectPinChildren(m_pNode, pins);
	// The locks must be on before the origin and angles change and come off after the pose is set.
	// Nothing in between may return early, or the pins would stay locked.
	for (CMapPhysicsPin* pin : pins)
		pin->SetSimulationLock(true);
	Vector position;
	Quaternion rotation;
	float scale = 1.0f;
	// The scale is not written back; the node keeps its own.
	DecomposeTransform(root, position, rotation, scale);
	m_pNode->SetOrigin(position);
	m_pNode->SetAngles(QuaternionToAngles(rotation));
	// A record that carries a model or moves bones hands them to the node; a plain geometry body has none.
	if (record->GetModelPhysicsData() || bones.m_Names.Count() > 0)
		record->ApplyPoseToNode(m_pNode, bones);
	for (CMapPhysicsPin* pin : pins)
		pin->SetSimulationLock(false);
}
