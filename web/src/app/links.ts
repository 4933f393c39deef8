// The maker's web-site address and the footer's credit line. The address is
// read from the application manifest, which the host compiles in too, so the
// page never shows or opens a link that the host's link check would refuse.
import { links } from '../../app-manifest.json';

/** The maker's web site: "https://" and the host name, no path, no trailing slash. */
export const siteUrl: string = links.site;

/** Text of the footer's credit line, before the site link. */
export const creditLine = 'QRVL Tembrel · Tembrel by Quorvel · ';
