// The physics system is an engine module the importer never loads: its interface pointer stays null here, and
// every caller (the document's cloth world, the document physics world) checks for that before using it.
#pragma once

inline constexpr const char kPhysicsInterfaceVersion[] = "ZPhysics2_Interface_001";
inline constexpr const char kPhysicsHandleInterfaceVersion[] = "ZPhysics2_Handle_Interface_001";
// The name and debug name of the document's cloth world.
inline constexpr const char kDocumentClothWorldName[] = "MapDoc Cloth World";
// Fixed step of the simulation, in seconds.
inline constexpr float kPhysicsStepLength = 1.0f / 60.0f;

class IPhysicsSystem;

// The connected physics system, or null (always null in the importer).
IPhysicsSystem* GetPhysicsSystem();
// Connects a physics system (an application that loads the module); null disconnects it.
void SetPhysicsSystem(IPhysicsSystem* system);
