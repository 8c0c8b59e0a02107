function varargout = race_model_reference(plugin, varargin)
  % Independent computation of what the plug-in `plugin` returns, from the
  % race itself: elements finish after the onset at independent exponential
  % times of rate v(x) and enter the store in the order in which they finish
  % until it is full; the capacity C has P(C <= k) = K(k+1). Called with the
  % plug-in's own arguments (index lists zero-based, int32 or double).
  %   race_model_reference('qelcorepenc', tau, v, K, x, sigma_t0)
  %   race_model_reference('qelcorepwho', tau, v, K, R, sigma_t0)
  %   race_model_reference('qelcoreppar', tau, v, K, R, T, D, sigma_t0)
  %   race_model_reference('qelcorexrddist', tau, v, K, R, T, D, sigma_t0, nDenc)
  %   race_model_reference('qelcorexrdpenc', tau, v, K, R, T, D, sigma_t0, nDenc, xd)
  % The probability plug-ins give [p, d_v, dd_v_v, d_t0, dd_v_t0, dd_t0_t0]
  % (dd_v_v upper triangle), the inference plug-ins [p, p_notfull, p_full].
  tau = double(varargin{1});
  v = double(varargin{2}(:));
  K = double(varargin{3}(:));
  n = numel(v);
  switch plugin
    case 'qelcorepenc'
      x = fix(double(varargin{4}));
      s = double(varargin{5});
      f = @(w) encoding_probability_reference(race_set_functionals(w, tau, s), w, K, x);
    case 'qelcorepwho'
      R = double(varargin{4}(:));
      s = double(varargin{5});
      f = @(w) whole_report_reference(race_set_functionals(w, tau, s), K, R, n);
    case 'qelcoreppar'
      R = double(varargin{4}(:));
      D = double(varargin{6}(:));
      s = double(varargin{7});
      f = @(w) partial_report_reference(race_set_functionals(w, tau, s), K, R, D, n);
    case 'qelcorexrddist'
      args = cellfun(@double, varargin(4:end), 'UniformOutput', false);
      [varargout{1:3}] = distractor_sets_inference_reference(tau, v, K, args{1:4}, fix(args{5}));
      return;
    case 'qelcorexrdpenc'
      args = cellfun(@double, varargin(4:end), 'UniformOutput', false);
      [varargout{1:3}] = distractor_encoding_inference_reference(tau, v, K, args{1:4}, fix(args{5}), fix(args{6}));
      return;
    otherwise
      error('race_model_reference: unknown plug-in %s', plugin);
  end
  if nargout <= 1
    r = f(v);
    varargout{1} = real(r(1));
  else
    [varargout{1:6}] = probability_derivatives(f, v);
  end
end
