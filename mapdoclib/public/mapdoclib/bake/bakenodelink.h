// Programs that name no bake node still read and write maps holding them: the document names each class of the bake
// folder here so that its descriptor, element factory and registration are linked in.
#pragma once

void LinkBakeNodeClasses();
