// Keeps the shared library non-empty until the JNI layer exists.
namespace kavro { int tarnwellLoaded() { return 1; } }
