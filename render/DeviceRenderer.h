#pragma once

/// A renderer that iterates a world on a compute device for the render thread that owns it. iterate runs one pass
/// on the owning thread only; failures are thrown as Lumerin::Exception.
class DeviceRenderer
{
public:
	virtual ~DeviceRenderer() {}
	virtual void iterate() = 0;
};
