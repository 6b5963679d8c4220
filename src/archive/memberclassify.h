#pragma once
// The kind and PE details of an archive member, read from its bytes in
// memory through the one image reader. The only place the archive reader
// meets the classifier.

#include "archive/memberbytes.h"
#include "classify/UExeType.h"

// Kind of the member; Details (when given) are read for PE images, else left empty.
TExeKind ClassifyMember(TMemberBytes& Bytes, TPeDetails* Details);
