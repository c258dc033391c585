#pragma once
// Publishing a service on the local network over multicast DNS, through
// the Avahi daemon (avahi-client). Publishing never fails the caller: with
// no daemon (or no system bus) it logs one line (HTTPLog) and the service
// simply stays unpublished. A name taken by another host is replaced by
// the daemon's alternative ("name #2").
//
//   NSNetService service("", "_http._tcp.", "", port);   // "" name: the host's
//   service.publish();
#include <atomic>
#include <cstdint>
#include <string>

struct AvahiClient;
struct AvahiEntryGroup;
struct AvahiThreadedPoll;

class NSNetService {
 public:
  // `domain` "" is the default (".local"); `type` such as "_http._tcp."
  // (the trailing "." is optional).
  NSNetService(std::string domain, std::string type, std::string name, uint16_t port);
  ~NSNetService();
  NSNetService(const NSNetService&) = delete;
  NSNetService& operator=(const NSNetService&) = delete;

  // Starts publishing in the background; true when the daemon was reached.
  bool publish();
  void stop();
  // Whether the daemon has announced the service.
  bool isPublished() const { return published_; }
  const std::string& type() const { return type_; }
  uint16_t port() const { return port_; }

 private:
  friend struct NSNetServiceCallbacks;
  void clientChanged(AvahiClient* client, int state);
  void groupChanged(AvahiEntryGroup* group, int state);
  void addService(AvahiClient* client);

  std::string domain_, type_, name_;
  uint16_t port_;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;
  std::atomic<bool> published_{false};
};
