#pragma once
// Loads a picture address into an image view through the image download
// cache: the view starts transparent, an image the memory cache had shows
// at once, any other fades in over a quarter second.
#include <memory>
#include <string>

class UIImageView;

void loadImageFadingIn(const std::shared_ptr<UIImageView>& view, const std::string& url);
