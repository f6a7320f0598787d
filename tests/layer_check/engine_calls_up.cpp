// A deliberate upward call for the layer check's own test: this stands in
// for an engine library that calls a function only the track defines.
int layer_check_upward_call();

int layer_check_engine_function() { return layer_check_upward_call() + 1; }
