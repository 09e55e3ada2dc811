// Where the secure (https) form of this page is. The PC serves https and wss on the same port
// as http, with a certificate from its own local certificate authority (CA), which the phone
// can download with the connection key and trust once.
import { pageKey } from './messages.js';

// https://HOST:PORT/web?key=KEY for a page opened over plain http, on the same host and port
// with the same key; null when the page is already secure or its URL has no key.
export function securePageUrl({ protocol, hostname, port, search }) {
  const key = pageKey(search);
  if (protocol !== 'http:' || key === null) {
    return null;
  }
  return `https://${hostname}:${port || '80'}/web?key=${encodeURIComponent(key)}`;
}

// The PC's CA certificate, asked for with the page's key; null when the URL has no key.
export function caCertificateUrl(search) {
  const key = pageKey(search);
  return key === null ? null : `/ca.crt?key=${encodeURIComponent(key)}`;
}
