// A small element graph that holds every attribute value type, for tests that write a graph and read it back.
#pragma once

class CDmElement;

// A root "DmElement" named "root" with one attribute of every scalar type and a two-entry array of every array type
// (named after their types: "int", "vector3_array" and so on), texts that need escaping, extreme numbers, a child
// "kid" shared by the element attribute "kid" and the element array "kids" (which also holds a null entry and the
// root itself), and a prefix element (through "$prefix_attribute$") of scalar and array values. The elements belong
// to no file.
CDmElement* BuildEveryValueTypeGraph();
