// The unit that makes the shared precompiled header of Qt's widget classes; it holds nothing.
