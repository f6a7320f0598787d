// The track side of the layer check's own test: the function the engine
// stand-in calls up to.
int layer_check_upward_call() { return 41; }
